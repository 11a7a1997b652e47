# kt_add_resources(TARGET ID=FILE ...): embeds each FILE into TARGET (a module or a program) under its number ID,
# for kt::FindModuleResource and kt::TBitmap::LoadFromResource in that target. The files are read at build time
# into a generated source compiled with the target; nothing is exported, and each target sees only its own. A
# static library is refused: nothing would pull the generated object into what links it.
function(kt_add_resources target)
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/EmbedResources.cmake)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(MODULE_LIBRARY|SHARED_LIBRARY|EXECUTABLE)$")
    message(FATAL_ERROR "kt_add_resources(${target}): a ${type} cannot hold resources; apply it to the module or "
                        "the program")
  endif()
  if(NOT ARGN)
    message(FATAL_ERROR "kt_add_resources(${target}): no ID=FILE given")
  endif()
  get_target_property(taken ${target} KT_RESOURCE_IDS)
  if(NOT taken)
    set(taken "")
  endif()
  get_target_property(count ${target} KT_RESOURCE_SETS)
  if(NOT count)
    set(count 0)
  endif()
  set(ids "")
  set(files "")
  foreach(entry IN LISTS ARGN)
    if(NOT entry MATCHES "^(-?[0-9]+)=(.+)$")
      message(FATAL_ERROR "kt_add_resources(${target}): '${entry}' is not ID=FILE")
    endif()
    set(id ${CMAKE_MATCH_1})
    get_filename_component(file "${CMAKE_MATCH_2}" ABSOLUTE)
    if(id IN_LIST taken)
      message(FATAL_ERROR "kt_add_resources(${target}): resource ${id} is given twice")
    endif()
    list(APPEND taken ${id})
    list(APPEND ids ${id})
    list(APPEND files ${file})
  endforeach()
  math(EXPR count "${count} + 1")
  set_target_properties(${target} PROPERTIES KT_RESOURCE_IDS "${taken}" KT_RESOURCE_SETS ${count})

  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources_${count}.cpp)
  string(REPLACE ";" "|" ids_arg "${ids}")
  string(REPLACE ";" "|" files_arg "${files}")
  add_custom_command(OUTPUT ${out}
                     COMMAND ${CMAKE_COMMAND} "-DIDS=${ids_arg}" "-DFILES=${files_arg}" "-DOUT=${out}" -P
                             ${script}
                     DEPENDS ${files} ${script}
                     COMMENT "Embedding resources of ${target}" VERBATIM)
  target_sources(${target} PRIVATE ${out})
  target_link_libraries(${target} PRIVATE ktframework)
endfunction()
