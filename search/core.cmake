# The search run, the file scan, the entry format and the file-name filter.
target_sources(mizutori_core PRIVATE
  filefilter.cpp
  filescan.cpp
  hitentry.cpp
  searchrun.cpp
  session.cpp)
