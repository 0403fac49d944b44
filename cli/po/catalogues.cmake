# kavrino-batch's message catalogues (cli/localized.h), run as a script:
#   cmake -DSOURCES="a.cpp;b.cpp" -DPO_DIR=cli/po -DOUT_DIR=<build>/share/locale -DPOT=<file> -P catalogues.cmake
# Extracts every marked message into POT, fails when ja.po lacks a translation of one of them
# (or holds a fuzzy one, or a format that does not match its message), and compiles ja.po and
# an English catalogue made from the messages themselves into OUT_DIR/<language>/LC_MESSAGES.
# Without OUT_DIR it only checks, for the test that says which message lacks its translation.
foreach(tool xgettext msgcmp msgfmt msginit)
  find_program(KAVRINO_${tool} ${tool} REQUIRED)
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "kavrino-batch's catalogues: ${command} failed (${result})")
  endif()
endfunction()

run(${KAVRINO_xgettext} --from-code=UTF-8 --language=C++ --keyword --keyword=_ --keyword=N_ --keyword=C_:1c,2
    --package-name=kavrino-batch --msgid-bugs-address=kavrino@localhost --sort-by-file --no-wrap -o "${POT}"
    ${SOURCES})
# Every message has its Japanese translation, and no other: msgcmp counts neither an untranslated
# nor a fuzzy entry as a translation.
run(${KAVRINO_msgcmp} "${PO_DIR}/ja.po" "${POT}")
if(NOT OUT_DIR)
  run(${KAVRINO_msgfmt} --check --statistics -o /dev/null "${PO_DIR}/ja.po")
  return()
endif()
file(MAKE_DIRECTORY "${OUT_DIR}/ja/LC_MESSAGES" "${OUT_DIR}/en/LC_MESSAGES")
run(${KAVRINO_msgfmt} --check --statistics -o "${OUT_DIR}/ja/LC_MESSAGES/kavrino-batch.mo" "${PO_DIR}/ja.po")
# msginit fills an English catalogue with the messages themselves.
run(${KAVRINO_msginit} --no-translator --locale=en.UTF-8 "--input=${POT}" "--output-file=${POT}.en.po")
run(${KAVRINO_msgfmt} --check -o "${OUT_DIR}/en/LC_MESSAGES/kavrino-batch.mo" "${POT}.en.po")
