// talvane3: the five phases of one run, in their fixed order.
#include "propagation.h"
#include "raster_files.h"
#include "run.h"

int main()
{
    opening();
    parameters();
    lecture();
    treatment();
    save();
    return 0;
}
