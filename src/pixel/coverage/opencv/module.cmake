# The rasteriser module: the only code that calls OpenCV, built as a shared
# object of its own and carried inside the runtime as bytes, so the player
# maps OpenCV (and LAPACK, BLAS, TBB behind it) only when it first draws a
# coverage mask, and every player finds the module that matches it.
find_path(VC_OPENCV_INCLUDE opencv2/core.hpp PATH_SUFFIXES opencv4)
find_library(VC_OPENCV_CORE opencv_core)
find_library(VC_OPENCV_IMGPROC opencv_imgproc)
if(NOT VC_OPENCV_INCLUDE OR NOT VC_OPENCV_CORE OR NOT VC_OPENCV_IMGPROC)
  message(FATAL_ERROR "OpenCV core and imgproc not found (libopencv-core-dev, libopencv-imgproc-dev)")
endif()

set(VC_OPENCV_MODULE_DIR ${CMAKE_CURRENT_LIST_DIR})
add_library(vellacort_opencv MODULE ${VC_OPENCV_MODULE_DIR}/coverage_opencv.cpp)
target_include_directories(vellacort_opencv PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_include_directories(vellacort_opencv SYSTEM PRIVATE ${VC_OPENCV_INCLUDE})
target_link_libraries(vellacort_opencv PRIVATE ${VC_OPENCV_IMGPROC} ${VC_OPENCV_CORE})
# Only its table is exported; no debug sections, so the copy stays small.
target_compile_options(vellacort_opencv PRIVATE -fvisibility=hidden -g0)
set_target_properties(vellacort_opencv PROPERTIES OUTPUT_NAME vellacort-opencv PREFIX ""
                      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/generated)

set(VC_OPENCV_MODULE_FILE ${CMAKE_BINARY_DIR}/generated/vellacort-opencv.so)
set(VC_OPENCV_MODULE_IMAGE ${CMAKE_BINARY_DIR}/generated/coverage_module_image.cpp)
add_custom_command(OUTPUT ${VC_OPENCV_MODULE_IMAGE}
                   COMMAND ${CMAKE_COMMAND} -DIN=${VC_OPENCV_MODULE_FILE} -DOUT=${VC_OPENCV_MODULE_IMAGE}
                           -P ${VC_OPENCV_MODULE_DIR}/module_image.cmake
                   DEPENDS vellacort_opencv ${VC_OPENCV_MODULE_FILE} ${VC_OPENCV_MODULE_DIR}/module_image.cmake
                   VERBATIM)
target_sources(vcrt_archive PRIVATE ${VC_OPENCV_MODULE_IMAGE})
