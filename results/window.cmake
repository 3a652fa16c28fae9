# The results window and the list sizing rule it follows.
target_sources(mizutori_gui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/kekka.cpp
  ${CMAKE_CURRENT_LIST_DIR}/kekka.h
  ${CMAKE_CURRENT_LIST_DIR}/listsizing.h)
