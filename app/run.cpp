// Run driver and console dialog.
#include "run.h"

std::FILE* f1 = nullptr;
std::FILE* f2 = nullptr;
std::FILE* f3 = nullptr;
std::FILE* f1d = nullptr;
std::FILE* f2d = nullptr;
std::FILE* f3d = nullptr;

int nb_lig = 0;
int nb_col = 0;
int val = 0;
int min_al = 0;
int max_al = 0;
int taille_pix = 0;

int ideb = 0;
int jdeb = 0;
double alti_deb = 0.0;
int ifin = 0;
int jfin = 0;
double alti_fin = 0.0;

unsigned char** tab_mask = nullptr;
unsigned char** tab_soul = nullptr;
unsigned char** tab_respaldo = nullptr;
unsigned char** tab_soul_prov = nullptr;
int** itab_out = nullptr;
int** itab_out_prov = nullptr;

int pix_soul = 0;
int test_filter = 0;
double step = 0.0;
int* i_coord = nullptr;
int* j_coord = nullptr;
double* z_coord = nullptr;

void opening() {}
void parameters() {}
