# Host steps of the imaging tests: the checked-in reference rows still agree
# with the tools that made them.
if(NOT CMAKE_CROSSCOMPILING AND EXISTS /usr/bin/python3)
  add_test(NAME imaging_line_pillow_rows_current
           COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/imaging/line_pillow_rows.py
                   --check ${CMAKE_CURRENT_LIST_DIR}/fixtures/line_pillow_rows.inc)
endif()
