// The program's own pseudo-random sequence: the very values of the C
// library's unseeded rand(), from a state that no other code in the process
// can reach. A library that calls rand() itself (a GL driver making its
// shader cache, say) then cannot shift the animation.
#pragma once

// The next value of the sequence, from 0 to RAND_MAX.
int take_random_value();

// Starts the sequence again as rand() would after srand(seed). The program
// plays the unseeded sequence, that of seed 1, which take_random_value starts
// by itself on its first call; the tests and the benchmark call this to start
// again from a known place.
void seed_random_sequence(unsigned seed);
