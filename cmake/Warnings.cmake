# One warnings target that every project target links.
add_library(parlino_warnings INTERFACE)
target_compile_options(parlino_warnings INTERFACE
  -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual -Wformat=2)
if(PARLINO_WERROR)
  target_compile_options(parlino_warnings INTERFACE -Werror)
endif()
