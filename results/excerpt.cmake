# The excerpt loader: parsing an entry back and loading the lines around a
# hit (core), and the double-click that opens a browse window on it (window).
target_sources(mizutori_core PRIVATE
  excerpt.cpp
  excerpt.h)
if(MIZUTORI_GUI)
  target_sources(mizutori_gui PRIVATE
    excerptopen.cpp
    excerptopen.h)
endif()
