# The core, which knows no toolkit and no system, and the backend of this system, which defines
# the text implementation that the core links (README: "Where things live").
function(tidra_add_core backend text_target)
  add_library(tidra_text_impl INTERFACE)
  foreach(layer text platform registry settings controls app)
    add_subdirectory(core/${layer})
  endforeach()
  add_subdirectory(${backend})
  target_link_libraries(tidra_text_impl INTERFACE ${text_target})
endfunction()
