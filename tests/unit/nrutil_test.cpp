// The allocation library: row-pointer matrices and vectors, zero-filled, null when not allocated.
#include "NRUTIL.h"

#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "process.h"

namespace {

// Runs pairs of allocate and release functions through two shared templates, one for matrices and
// one for vectors, so the same checks apply to the different element types. Sizes of one or more
// must give zeroed memory that can be written up to its last element, and smaller sizes must give
// null. The last test works through a child process: the child lowers its own address-space limit,
// lets one large matrix fail and reports the outcome through its exit status alone.
template <class T>
bool all_bits_zero(const T* elements, int count)
{
    const std::vector<unsigned char> zeros(sizeof(T) * static_cast<std::size_t>(count), 0);
    return std::memcmp(elements, zeros.data(), zeros.size()) == 0;
}

// T is deduced from both function pointers, so pairing an allocator with a release for another
// element type does not compile.
template <class T>
void check_matrices(T** (*allocate)(int, int), void (*release)(T**, int))
{
    for (const auto& [columns, lines] : {std::pair{3, 2}, std::pair{4, 1}, std::pair{1, 4}}) {
        SCOPED_TRACE(testing::Message() << columns << " columns, " << lines << " lines");
        T** m = allocate(columns, lines);
        ASSERT_NE(m, nullptr);
        for (int i = 0; i < lines; ++i) {
            ASSERT_NE(m[i], nullptr);
            EXPECT_TRUE(all_bits_zero(m[i], columns));
            // Comparing with the earlier lines catches two row pointers that share one block.
            for (int k = 0; k < i; ++k)
                EXPECT_NE(m[i], m[k]);
            // The last element lies inside its line (the address sanitizer checks the write).
            m[i][columns - 1] = T(1);
        }
        release(m, lines);
    }
    for (const auto& [columns, lines] : {std::pair{0, 4}, std::pair{4, 0}, std::pair{-1, 3}, std::pair{3, -1}}) {
        SCOPED_TRACE(testing::Message() << columns << " columns, " << lines << " lines");
        EXPECT_EQ(allocate(columns, lines), nullptr);
    }
}

template <class T>
void check_vectors(T* (*allocate)(int), void (*release)(T*))
{
    T* v = allocate(3);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(all_bits_zero(v, 3));
    v[2] = T(1);
    release(v);
    T* single = allocate(1);
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single[0], T(0));
    release(single);
    EXPECT_EQ(allocate(0), nullptr);
    EXPECT_EQ(allocate(-1), nullptr);
    // The check is that the call returns; there is no value to compare.
    release(nullptr);
}

TEST(Nrutil, MatricesAreZeroFilledLinesOfTheirOwn)
{
    check_matrices(fmatrice, frfmatrice);
    check_matrices(ucmatrice, frucmatrice);
    check_matrices(usmatrice, frusmatrice);
    check_matrices(smatrice, frsmatrice);
    check_matrices(imatrice, frimatrice);
    check_matrices(dmatrice, frdmatrice);
    check_matrices(ldmatrice, frldmatrice);
}

TEST(Nrutil, VectorsAreZeroFilled)
{
    check_vectors(ucvecteur, frucvecteur);
    check_vectors(usvecteur, frusvecteur);
    check_vectors(svecteur, frsvecteur);
    check_vectors(ivecteur, frivecteur);
    check_vectors(dvecteur, frdvecteur);
    check_vectors(fvecteur, frfvecteur);
}

long long virtual_bytes()
{
    // The first number in statm is the total program size in pages, hence the multiplication by
    // the page size.
    std::ifstream statm("/proc/self/statm");
    long long pages = 0;
    statm >> pages;
    return pages * ::sysconf(_SC_PAGE_SIZE);
}

// Runs in a child: under a tight address-space limit a matrix of 1000 lines of 1 MiB fails
// part-way, and the lines obtained before the failure stay allocated.
[[noreturn]] void allocate_beyond_the_limit()
{
    constexpr long long mebibyte = 1 << 20;
    const long long before = virtual_bytes();
    const rlimit limit{static_cast<rlim_t>(before + 64 * mebibyte), static_cast<rlim_t>(before + 64 * mebibyte)};
    ::setrlimit(RLIMIT_AS, &limit);
    // This asks for 1000 MiB with 64 MiB of headroom, so some lines fit before an allocation
    // fails. More than 32 MiB still mapped afterwards shows that those lines were kept.
    unsigned char** m = ucmatrice(static_cast<int>(mebibyte), 1000);
    const long long kept = virtual_bytes() - before;
    ::_exit(m == nullptr && kept > 32 * mebibyte ? 0 : 1);
}

TEST(Nrutil, FailurePartWayKeepsTheLinesObtained)
{
    if (!talvane::test::address_space_can_be_limited)
        GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
    // The limit applies to the child that EXPECT_EXIT starts, so the other tests keep their
    // address space.
    EXPECT_EXIT(allocate_beyond_the_limit(), testing::ExitedWithCode(0), "");
}

}  // namespace
