# Where JUCE comes from: Debian's juce-modules-source by default, or a JUCE source tree
# given with -DVELVANE_JUCE_DIR=/path/to/JUCE.

set(VELVANE_JUCE_DIR "" CACHE PATH "A JUCE source tree to build against instead of the installed JUCE package")

add_library(velvane_codec_deps INTERFACE)

if(VELVANE_JUCE_DIR)
    add_subdirectory("${VELVANE_JUCE_DIR}" "${CMAKE_BINARY_DIR}/JUCE" EXCLUDE_FROM_ALL)
    get_directory_property(VELVANE_JUCE_VERSION DIRECTORY "${VELVANE_JUCE_DIR}" DEFINITION JUCE_VERSION)
else()
    find_package(JUCE CONFIG REQUIRED)
    set(VELVANE_JUCE_VERSION "${JUCE_VERSION}")

    # Debian's JUCE uses the system's FLAC and Vorbis, which juce_audio_formats does not
    # link by itself.
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(VELVANE_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisfile vorbisenc ogg)
    target_link_libraries(velvane_codec_deps INTERFACE PkgConfig::VELVANE_CODECS)

    # Likewise its image codecs; JUCE links these only into the targets it creates itself.
    if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
        target_link_libraries(velvane_codec_deps INTERFACE juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    endif()
endif()

# The JUCE modules the plug-in's code uses; every program that links the plug-in's code
# library compiles these itself.
set(VELVANE_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_formats juce_audio_processors juce_dsp)

# Settings that must be the same in every program that links the plug-in's code.
add_library(velvane_juce_config INTERFACE)
target_compile_definitions(velvane_juce_config INTERFACE
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0)
target_link_libraries(velvane_juce_config INTERFACE juce::juce_recommended_config_flags)

# Gives a target the JUCE modules' headers and definitions without compiling their sources.
function(velvane_use_juce_headers target)
    foreach(module IN LISTS VELVANE_JUCE_MODULES)
        target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:juce::${module},INTERFACE_INCLUDE_DIRECTORIES>)
        target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:juce::${module},INTERFACE_COMPILE_DEFINITIONS>)
    endforeach()
endfunction()

message(STATUS "Velvane: building against JUCE ${VELVANE_JUCE_VERSION}")

# Compiles the JUCE modules into a program (tests, benchmarks) that links the plug-in's code.
function(velvane_link_juce target)
    foreach(module IN LISTS VELVANE_JUCE_MODULES)
        target_link_libraries(${target} PRIVATE juce::${module})
    endforeach()
    target_link_libraries(${target} PRIVATE velvane_codec_deps velvane_juce_config)
    set_target_properties(${target} PROPERTIES
        VISIBILITY_INLINES_HIDDEN TRUE C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden)
endfunction()

# The JUCE modules compiled once into a library for every test-side program (unit, host and
# real-time tests, the benchmark, the screenshot tool) instead of once per program. It can
# host VST3 plug-ins, for the host tests, and the programs may run the message loop themselves.
function(velvane_add_shared_juce_library)
    add_library(velvane_shared_juce STATIC)
    velvane_link_juce(velvane_shared_juce)
    target_compile_definitions(velvane_shared_juce PUBLIC JUCE_PLUGINHOST_VST3=1 JUCE_MODAL_LOOPS_PERMITTED=1)
    target_link_libraries(velvane_shared_juce PUBLIC juce::juce_vst3_headers)
endfunction()

function(velvane_link_shared_juce target)
    velvane_use_juce_headers(${target})
    target_link_libraries(${target} PRIVATE velvane_shared_juce juce::juce_recommended_warning_flags)
endfunction()
