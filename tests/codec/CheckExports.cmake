# Fails unless the library's dynamic symbol table defines exactly the fifteen exports.
execute_process(COMMAND nm -D --defined-only "${LIB}" OUTPUT_VARIABLE table RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${table}")
set(found "")
foreach(line IN LISTS lines)
    string(REGEX REPLACE "^.* " "" name "${line}")
    list(APPEND found "${name}")
endforeach()
list(SORT found)
set(expected CheckPasswordWithMask CreateBase64Uuid CreateClientRecordKeyMask CreatePasswordMask
    EncodeRecordContent EncodeRecordTitle GetBase64Uuid GetClientRecordKeyFromMask GetHTMLFromMarkdownString
    GetMachineId GetRecordMd5 GetTitleEx GetTitleFromDoc GetUrlEx ReleaseStringBuffer)
if(NOT found STREQUAL expected)
    message(FATAL_ERROR "exported: ${found}\nexpected: ${expected}")
endif()
