# Says whether the library's sources get std::string::resize_and_overwrite,
# which LOADFILE$ and a growing REPLACE$ use to fill a string's storage
# without zeroing it first; without it they still work, a pass over memory
# slower. Checked in the library's own language mode.
include(CheckCXXSourceCompiles)
function(multab_check_resize_and_overwrite)
  set(CMAKE_CXX_STANDARD ${MULTAB_SOURCE_CXX_STANDARD})
  set(CMAKE_CXX_STANDARD_REQUIRED OFF)
  check_cxx_source_compiles([[
    #include <string>
    #if !defined(__cpp_lib_string_resize_and_overwrite)
    #error no resize_and_overwrite
    #endif
    int main() {}
  ]] MULTAB_HAVE_RESIZE_AND_OVERWRITE)
endfunction()
multab_check_resize_and_overwrite()
if(MULTAB_HAVE_RESIZE_AND_OVERWRITE)
  message(STATUS "multab fills strings with resize_and_overwrite")
else()
  message(STATUS "multab fills strings with resize: this compiler has no resize_and_overwrite")
endif()
