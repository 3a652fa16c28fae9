# The results window and the list sizing rule it follows.
target_sources(mizutori_gui PRIVATE
  kekka.cpp
  kekka.h
  listsizing.h)
