# Fails unless the library's dynamic symbol table defines the two functions
# and the vtable of every class a program may use.
#   cmake -DLIBRARY=librelievo.so -P CheckExports.cmake
find_program(NM nm REQUIRED)
execute_process(COMMAND ${NM} -D -C --defined-only ${LIBRARY}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm -D failed on ${LIBRARY}")
endif()
set(missing "")
foreach(function InitRelievoDLL C3DGetInstance_h)
  if(NOT symbols MATCHES " T ${function}\n")
    list(APPEND missing ${function})
  endif()
endforeach()
foreach(class C3dAssist CHelpAssist C3dDialog C3dFileDialog C3dFontDialog C3dPrintDialog
              CHelpDialog CHelpFileDialog CHelpFontDialog CHelpPrintDialog)
  if(NOT symbols MATCHES "vtable for ${class}\n")
    list(APPEND missing "vtable for ${class}")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "not exported: ${missing}")
endif()
