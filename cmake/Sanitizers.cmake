# AddressSanitizer and UndefinedBehaviorSanitizer over every target, test doubles included, so
# that memory handed between our code and the tests is checked on both sides. Any undefined
# behaviour ends the program, so that a test cannot pass over it.
option(PARLINO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(PARLINO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # The instrumentation leads GCC to take the inactive alternatives of a std::variant it compares
  # for values that may be read uninitialized, and a default-constructed aggregate in a coroutine
  # frame for one with missing initializers; the plain build keeps both warnings.
  target_compile_options(parlino_warnings INTERFACE -Wno-maybe-uninitialized
                                                    -Wno-missing-field-initializers)
endif()
