// Allocation library: one generic matrix and vector implementation, one named entry per type.
#include "NRUTIL.h"

#include <cstdlib>

namespace {

// A zero-filled block of count elements; a request for no element fails, as does one whose
// byte size cannot be represented (calloc checks the product).
template <class T>
T* zeroed_block(long count)
{
    // Tested before the cast below, which would turn a count of -1 into the largest std::size_t.
    if (count <= 0)
        return nullptr;
    return static_cast<T*>(std::calloc(static_cast<std::size_t>(count), sizeof(T)));
}

// Obtains a table of row pointers, then a separate block for each line, so elements are reached as
// matrix[line][column] and rows need not be adjacent in memory. With columns = 3 and lines = 2,
// the table holds 2 pointers, each to 3 zeroed elements.
template <class T>
T** new_matrix(int columns, int lines)
{
    T** table = zeroed_block<T*>(lines);
    if (table == nullptr)
        return nullptr;
    for (int i = 0; i < lines; ++i) {
        table[i] = zeroed_block<T>(columns);
        if (table[i] == nullptr)
            return nullptr;  // what was obtained so far stays allocated
    }
    return table;
}

// The table does not record its length, so lines must be the number given to new_matrix: a smaller
// one leaves rows allocated, a larger one reads past the table. When lines is positive, matrix
// must not be null.
template <class T>
void free_matrix(T** matrix, int lines)
{
    for (int i = 0; i < lines; ++i)
        std::free(matrix[i]);
    // Freed last, because the loop reads the row pointers from it.
    std::free(matrix);
}

}  // namespace

// Columns come first in the call but second in the indexing.
float** fmatrice(int NbCol, int NbLig) { return new_matrix<float>(NbCol, NbLig); }
unsigned char** ucmatrice(int NbCol, int NbLig) { return new_matrix<unsigned char>(NbCol, NbLig); }
unsigned short** usmatrice(int NbCol, int NbLig) { return new_matrix<unsigned short>(NbCol, NbLig); }
short** smatrice(int NbCol, int NbLig) { return new_matrix<short>(NbCol, NbLig); }
int** imatrice(int NbCol, int NbLig) { return new_matrix<int>(NbCol, NbLig); }
double** dmatrice(int NbCol, int NbLig) { return new_matrix<double>(NbCol, NbLig); }
long double** ldmatrice(int NbCol, int NbLig) { return new_matrix<long double>(NbCol, NbLig); }

void frfmatrice(float** Mat, int NbLig) { free_matrix(Mat, NbLig); }
void frucmatrice(unsigned char** Mat, int NbLig) { free_matrix(Mat, NbLig); }
void frusmatrice(unsigned short** Mat, int NbLig) { free_matrix(Mat, NbLig); }
void frsmatrice(short** Mat, int NbLig) { free_matrix(Mat, NbLig); }
void frimatrice(int** Mat, int NbLig) { free_matrix(Mat, NbLig); }
void frdmatrice(double** Mat, int NbLig) { free_matrix(Mat, NbLig); }
void frldmatrice(long double** Mat, int NbLig) { free_matrix(Mat, NbLig); }

// A vector is one block, indexed from 0 to NbCol - 1.
unsigned char* ucvecteur(int NbCol) { return zeroed_block<unsigned char>(NbCol); }
unsigned short* usvecteur(int NbCol) { return zeroed_block<unsigned short>(NbCol); }
short* svecteur(int NbCol) { return zeroed_block<short>(NbCol); }
int* ivecteur(int NbCol) { return zeroed_block<int>(NbCol); }
double* dvecteur(int NbCol) { return zeroed_block<double>(NbCol); }
float* fvecteur(int NbCol) { return zeroed_block<float>(NbCol); }

// std::free ignores null, so the result of a failed vector allocation may be passed here.
void frucvecteur(unsigned char* Mat) { std::free(Mat); }
void frusvecteur(unsigned short* Mat) { std::free(Mat); }
void frsvecteur(short* Mat) { std::free(Mat); }
void frivecteur(int* Mat) { std::free(Mat); }
void frdvecteur(double* Mat) { std::free(Mat); }
void frfvecteur(float* Mat) { std::free(Mat); }
