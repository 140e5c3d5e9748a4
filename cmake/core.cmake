# The core, which knows no toolkit and no system, this system's platform, which defines the text
# implementation that the core links, and the backend over it (README: "Where things live").
function(tidra_add_core platform backend text_target)
  add_library(tidra_text_impl INTERFACE)
  foreach(layer text platform registry settings controls app)
    add_subdirectory(core/${layer})
  endforeach()
  add_subdirectory(${platform})
  add_subdirectory(${backend})
  target_link_libraries(tidra_text_impl INTERFACE ${text_target})
endfunction()
