# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package into a scratch folder and checks what it holds and
# what it depends on, without installing it.
set(out ${BUILD_DIR}/package-check)
file(REMOVE_RECURSE ${out})
execute_process(COMMAND cpack -G DEB -B ${out} --config ${BUILD_DIR}/CPackConfig.cmake
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${output}")
endif()
file(GLOB debs ${out}/*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one .deb in ${out}, found: ${debs}")
endif()

execute_process(COMMAND dpkg-deb -c ${debs} OUTPUT_VARIABLE contents RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dpkg-deb -c failed")
endif()
foreach(path
    ./usr/bin/brimsel
    ./usr/bin/brimsel-cli
    ./usr/share/man/man1/brimsel-cli.1
    ./usr/share/bash-completion/completions/brimsel-cli
    ./usr/share/applications/${ID}.desktop
    ./usr/share/metainfo/${ID}.metainfo.xml
    ./usr/share/icons/hicolor/scalable/apps/${ID}.svg
    ./usr/share/icons/hicolor/16x16/apps/${ID}.png
    ./usr/share/icons/hicolor/24x24/apps/${ID}.png
    ./usr/share/icons/hicolor/32x32/apps/${ID}.png
    ./usr/share/icons/hicolor/48x48/apps/${ID}.png
    ./usr/share/icons/hicolor/256x256/apps/${ID}.png)
  string(FIND "${contents}" " ${path}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the package lacks ${path}; it holds:\n${contents}")
  endif()
endforeach()
if(contents MATCHES "brimsel-screenshots|/include/|\\.a\n")
  message(FATAL_ERROR "the package holds build-only files:\n${contents}")
endif()

execute_process(COMMAND dpkg-deb -f ${debs} Package Version Depends OUTPUT_VARIABLE fields)
foreach(expected "Package: brimsel" "Version: " "libqt6widgets6" "libicu72" "qt6-qpa-plugins" "libqt6svg6" "fonts-comic-neue")
  string(FIND "${fields}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the package's fields lack \"${expected}\":\n${fields}")
  endif()
endforeach()
message(STATUS "package ok: ${debs}")
