// talvane3: the five phases of one run, in their fixed order.
#include "dialogs.h"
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
