# The sanitizer build of the whole suite: AddressSanitizer (with LeakSanitizer) and
# UndefinedBehaviorSanitizer. Qt itself is not instrumented; what its libraries and the QML
# engine are known to leave behind is listed in tests/sanitizers/*.supp, which
# scripts/test-env hands to the sanitizers.
set(velmora_sanitizers -fsanitize=address,undefined -fno-omit-frame-pointer)
add_compile_options(${velmora_sanitizers})
add_link_options(${velmora_sanitizers})
# -O1, the optimisation AddressSanitizer is made for: its reports stay exact, and the
# instrumented code compiles in two thirds of the time -O2 takes (docs/test-runs.md).
add_compile_options(-O1)
