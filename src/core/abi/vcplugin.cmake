# The plugin kit's build function.
#
#   vc_add_plugin(<target> <source>... [DEFINITIONS <definition>...])
#
# Builds <target>.vcp: a shared module with the kit header (vcplugin.h) on
# its include path, exporting only what VC_EXPORT marks.
set(VC_PLUGIN_KIT_DIR ${CMAKE_CURRENT_LIST_DIR})

function(vc_add_plugin target)
  cmake_parse_arguments(PARSE_ARGV 1 VCP "" "" "DEFINITIONS")
  add_library(${target} MODULE ${VCP_UNPARSED_ARGUMENTS})
  set_target_properties(${target} PROPERTIES
    PREFIX "" SUFFIX ".vcp"
    C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden)
  target_include_directories(${target} PRIVATE ${VC_PLUGIN_KIT_DIR})
  target_compile_definitions(${target} PRIVATE ${VCP_DEFINITIONS})
  # Script errors raised by the player unwind through the plugin's frames.
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:C>:-fexceptions>)
endfunction()
