# The search window, its drive box and directory list, and the search run's
# host on its controls.
target_sources(mizutori_gui PRIVATE
  dirlist.cpp
  dirlist.h
  kensaku.cpp
  kensaku.h
  kensakuhost.cpp
  kensakuhost.h
  placement.h)
