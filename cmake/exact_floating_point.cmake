# The snakes' turn is defined by its roundings: each step in single or double
# precision exactly, no fused multiply-add, no reordering. This sets
# exact_floating_point_flags for every compile, and stops the configure step
# on a target where those roundings cannot be had.
set(exact_floating_point_flags -ffp-contract=off -fno-fast-math)

include(CheckCXXSourceCompiles)
# The checks' results are cached; they are made again whenever the compiler
# or its flags change, as a fresh configure would.
set(flags_key "${CMAKE_CXX_COMPILER} ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_COMPILER_TARGET}")
if(NOT flags_key STREQUAL "${exact_floating_point_checked}")
  unset(target_is_x86_32 CACHE)
  unset(rounds_each_operation_to_its_type CACHE)
endif()
include(CMakePushCheckState)
cmake_push_check_state(RESET)
set(CMAKE_REQUIRED_QUIET ON)

# 32-bit x86 computes in the x87 unit by default, whose 80-bit registers skip
# or double the roundings; SSE2 rounds each operation to its own type.
check_cxx_source_compiles("
#ifndef __i386__
#error not 32-bit x86
#endif
int main() { return 0; }" target_is_x86_32)
if(target_is_x86_32)
  list(APPEND exact_floating_point_flags -msse2 -mfpmath=sse)
endif()

# FLT_EVAL_METHOD 0: every float and double operation is rounded to its own
# type, with no wider intermediate.
list(JOIN exact_floating_point_flags " " CMAKE_REQUIRED_FLAGS)
set(flags_tried "${CMAKE_CXX_FLAGS} ${CMAKE_REQUIRED_FLAGS}")
check_cxx_source_compiles("
#include <cfloat>
#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error wider intermediates
#endif
int main() { return 0; }" rounds_each_operation_to_its_type)
cmake_pop_check_state()
set(exact_floating_point_checked "${flags_key}" CACHE INTERNAL "the compiler and flags the checks were made with")

if(NOT rounds_each_operation_to_its_type)
  message(FATAL_ERROR
    "${CMAKE_CXX_COMPILER} with \"${flags_tried}\" keeps wider intermediate results "
    "(FLT_EVAL_METHOD is not 0), so snakes would not play its animation exactly. Build for a target with "
    "IEEE single and double arithmetic (on 32-bit x86, one with SSE2).")
endif()
