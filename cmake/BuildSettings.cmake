# Built-in keys and passwords. Every stored mask, encoded record and synced text depends on these values,
# so they are chosen once and never changed; they live here as cache settings instead of literals in code.

function(mirrel_fixed_length_setting name value length doc)
    set(${name} "${value}" CACHE STRING "${doc}")
    string(LENGTH "${${name}}" actual)
    if(NOT actual EQUAL length)
        message(FATAL_ERROR "${name} must be ${length} characters long, not ${actual}")
    endif()
    if(NOT "${${name}}" MATCHES "^[!#%&*+.0-9:=A-Z^_a-z~-]+$")
        message(FATAL_ERROR "${name} must hold printable ASCII without quotes, backslashes, blanks or semicolons")
    endif()
endfunction()

mirrel_fixed_length_setting(MRENCRYPT_RECORD_KEY_SALT "vSNZAaG.q8tQHA&^#Az2+fdG+f~_K4hB1" 33
    "Salt of the record cipher's key and IV")
mirrel_fixed_length_setting(MRENCRYPT_DIGEST_SCRAMBLE_KEY "n0B7#sb.2r-x*2cl8~" 18
    "RC4 key that scrambles the first half of the record cipher's key")
mirrel_fixed_length_setting(MRENCRYPT_CLIENT_PASSPHRASE "m6JCO6FK57w:!d3g2mWn%WWduAC+v*vY5xjDP1A3&g0i" 44
    "Passphrase that wraps each database's client record key")
mirrel_fixed_length_setting(MRENCRYPT_TITLE_KEY_SUFFIX "risBzwwCe&" 10
    "Suffix of the encoded-title key")
mirrel_fixed_length_setting(MRENCRYPT_DRBG_PERSONALIZATION "u-EcAF0VgBzF-FL1n.*" 19
    "Personalization text of the random generator")

# The database password that stands in when the user has set none. Every database made without a user
# password is encrypted under it, so it too is chosen once and never changed. The store turns it into a
# generated header (client/store), so any printable text works here, quotes and blanks included.
set(MIRREL_DEFAULT_DB_PASSWORD "Tq#Wz!rB?m%Ye^k" CACHE STRING
    "Database password used when the user has set none")
if("${MIRREL_DEFAULT_DB_PASSWORD}" STREQUAL "")
    # SQLCipher reads an empty key as "no encryption": such databases would be stored in the clear.
    message(FATAL_ERROR "MIRREL_DEFAULT_DB_PASSWORD must not be empty")
endif()

# The program's version, major.minor.release.build: the options page shows it and the client report sends it.
set(MIRREL_VERSION "2.0.2408.1")
