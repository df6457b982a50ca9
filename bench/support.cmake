# The benchmarks' shared code, included by bench/ and by the tests that use it (the quality tests
# build where the benchmarks do not, under the sanitizer presets). Defined once, whoever comes first.
include_guard(GLOBAL)
add_library(ny_bench_support STATIC ${CMAKE_CURRENT_LIST_DIR}/page_generator.cpp)
target_include_directories(ny_bench_support PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(ny_bench_support PUBLIC ny_platform)

# The page-quality harness (bench/quality/): truth-layer pages, scores, the independent skew check
# and the stages of ours and Leptonica's. It runs the tool's own pipeline code, so it needs the tool
# and the three cleaning modules; Windows builds have no tool.
find_library(NYVORN_LEPTONICA lept)
if(NOT WIN32 AND NYVORN_LEPTONICA AND TARGET nyvorn_cli AND TARGET NyDspk32 AND TARGET NySkew32 AND TARGET NyLine32)
  file(GLOB quality_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/quality/*.cpp)
  add_library(ny_quality STATIC ${quality_sources})
  find_package(JPEG REQUIRED)
  target_link_libraries(ny_quality PUBLIC ny_bench_support nyvorn_cli ${NYVORN_LEPTONICA} JPEG::JPEG)
  # The OCR measure (quality/ocr/): pages of real text set with FreeType, read by Tesseract through
  # the tool's OCR stage; only in builds that have it.
  if(TARGET nyvorn_ocr)
    file(GLOB ocr_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/quality/ocr/*.cpp)
    target_sources(ny_quality PRIVATE ${ocr_sources})
    find_package(Freetype REQUIRED)
    target_link_libraries(ny_quality PUBLIC nyvorn_ocr Freetype::Freetype)
  endif()
endif()
