# kt_add_server(NAME DESCRIPTION <file.ktidl> NAMESPACE <ns> SOURCES ... [LIBS ...] [WHOLE_LIBS ...]
#               [EXPORTS extra ...] [RESOURCES ID=FILE ...])
# An in-process server: its type library generated from DESCRIPTION (kt_add_typelib NAME_typelib), its sources on
# the framework, built as a module that exports the four entry points, ktTypeLibrary and the EXPORTS named, with
# the RESOURCES embedded (kt_add_resources).
function(kt_add_server name)
  cmake_parse_arguments(ARG "" "DESCRIPTION;NAMESPACE" "SOURCES;LIBS;WHOLE_LIBS;EXPORTS;RESOURCES" ${ARGN})
  if(NOT ARG_DESCRIPTION OR NOT ARG_NAMESPACE)
    message(FATAL_ERROR "kt_add_server(${name}): DESCRIPTION and NAMESPACE are required")
  endif()
  kt_add_typelib(${name}_typelib ${ARG_DESCRIPTION} ${ARG_NAMESPACE})
  varenta_add_module(${name} SOURCES ${ARG_SOURCES} LIBS ${name}_typelib ktframework ktcom ${ARG_LIBS}
                     WHOLE_LIBS ${ARG_WHOLE_LIBS}
                     EXPORTS DllGetClassObject DllCanUnloadNow DllRegisterServer DllUnregisterServer ktTypeLibrary
                             ${ARG_EXPORTS})
  if(ARG_RESOURCES)
    kt_add_resources(${name} ${ARG_RESOURCES})
  endif()
  set(${name}_typelib_DIR ${${name}_typelib_DIR} PARENT_SCOPE)
  set(${name}_typelib_DUMP ${${name}_typelib_DUMP} PARENT_SCOPE)
endfunction()
