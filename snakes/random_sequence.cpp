// The program's own pseudo-random sequence.
//
// glibc's rand() is random() over a 128-byte state that the whole process
// shares. initstate_r() and random_r() run the same generator over a state
// of our own, so seed 1 and 128 bytes give exactly the unseeded rand()
// sequence. A C library without them gives no private form: there the
// program draws from rand() itself.
#include "random_sequence.h"

#include <cstdint>
#include <cstdlib>

#ifdef __GLIBC__

namespace {

char sequence_state[128];
random_data sequence{};
bool sequence_started = false;

}  // namespace

void seed_random_sequence(unsigned seed)
{
    // initstate_r() writes through the state pointer it finds, so the
    // record starts empty every time.
    sequence = random_data{};
    initstate_r(seed, sequence_state, sizeof sequence_state, &sequence);
    sequence_started = true;
}

int take_random_value()
{
    if (!sequence_started) {
        seed_random_sequence(1);
    }
    std::int32_t value = 0;
    random_r(&sequence, &value);
    return value;
}

#else

void seed_random_sequence(unsigned seed)
{
    std::srand(seed);
}

int take_random_value()
{
    return std::rand();
}

#endif
