// The program's random sequence against the C library's own rand(), which
// it must copy value for value without sharing its state.
#include "random_sequence.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// A million values for each seed. On glibc rand() is called before every
// one of them, as a library in the process might, and the program's values
// are still those of rand() alone; another C library's rand() is the
// sequence itself. Seed 1 is the sequence of a program that never seeds;
// glibc's starts 1804289383, 846930886.
TEST(random_sequence, is_the_c_librarys_rand_sequence_and_its_own)
{
    for (unsigned seed : {1u, 2u, 12345u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::srand(seed);
        std::vector<int> expected(1000000);
        for (int &value : expected) {
            value = std::rand();
        }
        seed_random_sequence(seed);
        std::srand(seed);
        std::size_t same = 0;
        while (same < expected.size()) {
#ifdef __GLIBC__
            std::rand();
#endif
            if (take_random_value() != expected[same]) {
                break;
            }
            same++;
        }
        EXPECT_EQ(same, expected.size()) << "the sequence departs from rand()'s at value " << same + 1;
    }
#ifdef __GLIBC__
    seed_random_sequence(1);
    EXPECT_EQ(take_random_value(), 1804289383);
    EXPECT_EQ(take_random_value(), 846930886);
#endif
}

// Seeding again restarts the sequence, wherever it had got to.
TEST(random_sequence, starts_again_when_seeded_again)
{
    seed_random_sequence(5);
    int first = take_random_value();
    int second = take_random_value();
    for (int i = 0; i < 1000; i++) {
        take_random_value();
    }
    seed_random_sequence(5);
    EXPECT_EQ(take_random_value(), first);
    EXPECT_EQ(take_random_value(), second);
}

}  // namespace
