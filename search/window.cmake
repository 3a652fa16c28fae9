# The search window, its drive box and directory list, and the search run's
# host on its controls.
target_sources(mizutori_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/dirlist.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dirlist.h
  ${CMAKE_CURRENT_LIST_DIR}/kensaku.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kensaku.h
  ${CMAKE_CURRENT_LIST_DIR}/kensakuhost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kensakuhost.h
  ${CMAKE_CURRENT_LIST_DIR}/placement.h)
