# The layers the game is built in, from the bottom: platform, core, persistence, ui, features,
# tools, app. A layer's sources see only the headers of the layers below it: the repository root
# is on no layer's include path; each layer gets a folder of its own in the build tree holding
# links to the source folders it may reach (LAYER-VIEW/core/core -> core/, ...), so an include
# that reaches up fails to compile. Every include names its folder ("core/X.h"), and a source's
# own folder holds no layer folder, so none resolves beside the including file.
# tests/layers_test.cpp states the same table and names the same exceptions. Used by the
# desktop build (CMakeLists.txt) and the browser build (platform/web/CMakeLists.txt).
set(SHOP_LAYERS platform core persistence ui features tools app)
set(SHOP_LAYER_DIRS_platform platform)
set(SHOP_LAYER_DIRS_core core)
set(SHOP_LAYER_DIRS_persistence persistence)
set(SHOP_LAYER_DIRS_ui ui)
set(SHOP_LAYER_DIRS_features customers coins store workshop rewards)
set(SHOP_LAYER_DIRS_tools tools)
set(SHOP_LAYER_DIRS_app app)
# The layers each one sees besides its own.
set(SHOP_LAYER_BELOW_platform)
set(SHOP_LAYER_BELOW_core platform)
set(SHOP_LAYER_BELOW_persistence platform core)
set(SHOP_LAYER_BELOW_ui platform core persistence)
set(SHOP_LAYER_BELOW_features platform core persistence ui)
set(SHOP_LAYER_BELOW_tools platform core persistence ui features)
set(SHOP_LAYER_BELOW_app platform core persistence ui features tools)
# Single files of a layer above that a layer sees, each with its reason.
# The controller holds its save records' states and their writer by value, so core sees these
# two headers of persistence (they include only platform and each other).
set(SHOP_LAYER_FILES_core persistence/SaveRecords.h persistence/SaveWriter.h)

# shop_layer_views(ROOT VIEWS): makes VIEWS/LAYER for every layer (links only; the folder is
# made again at each configure, so a link the table dropped goes) and sets SHOP_LAYER_VIEW_LAYER.
function(shop_layer_views root views)
  file(REMOVE_RECURSE ${views})  # links only, never what they point to
  foreach(layer ${SHOP_LAYERS})
    set(view ${views}/${layer})
    file(MAKE_DIRECTORY ${view})
    foreach(seen ${layer} ${SHOP_LAYER_BELOW_${layer}})
      foreach(dir ${SHOP_LAYER_DIRS_${seen}})
        file(CREATE_LINK ${root}/${dir} ${view}/${dir} SYMBOLIC)
      endforeach()
    endforeach()
    foreach(f ${SHOP_LAYER_FILES_${layer}})
      get_filename_component(sub ${f} DIRECTORY)
      file(MAKE_DIRECTORY ${view}/${sub})
      file(CREATE_LINK ${root}/${f} ${view}/${f} SYMBOLIC)
    endforeach()
    set(SHOP_LAYER_VIEW_${layer} ${view} PARENT_SCOPE)
  endforeach()
endfunction()

# shop_layer_sources(ROOT LAYER OUT): every .cpp below the layer's folders.
function(shop_layer_sources root layer out)
  set(globs)
  foreach(dir ${SHOP_LAYER_DIRS_${layer}})
    list(APPEND globs ${root}/${dir}/*.cpp)
  endforeach()
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${globs})
  set(${out} ${found} PARENT_SCOPE)
endfunction()
