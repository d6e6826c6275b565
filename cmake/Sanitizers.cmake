# -DVELVANE_SANITIZE=address,undefined or =thread instruments everything built here;
# such a build is meant for the unit tests alone (the plug-in is left out).
set(VELVANE_SANITIZE "" CACHE STRING "Sanitizers for a test-only build: address,undefined or thread")

if(VELVANE_SANITIZE)
    add_compile_options(-fsanitize=${VELVANE_SANITIZE} -fno-omit-frame-pointer -g1)
    add_link_options(-fsanitize=${VELVANE_SANITIZE})

    if(VELVANE_SANITIZE MATCHES "undefined")
        add_compile_options(-fno-sanitize-recover=undefined)
    endif()
endif()
