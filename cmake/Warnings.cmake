# SPDX-License-Identifier: GPL-3.0-or-later
# Every target of ours links this: warnings on, C++20, and the optional sanitizers.
add_library(brimsel_warnings INTERFACE)
target_compile_features(brimsel_warnings INTERFACE cxx_std_20)
target_compile_options(brimsel_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
if(BRIMSEL_SANITIZE)
  target_compile_options(brimsel_warnings INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(brimsel_warnings INTERFACE -fsanitize=address,undefined)
endif()
