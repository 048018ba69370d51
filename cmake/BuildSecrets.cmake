# Build-time secrets: the passphrase of "<enc>" option values, the ATA security
# password and the RSA key pairs the programs carry in enciphered form.
#
# Each one is a cache setting. A setting left empty gets a value generated once for
# this build tree and kept in ${CMAKE_BINARY_DIR}/secrets/, so re-configuring keeps
# it and every program of the build agrees on it. Nothing here is ever written into
# the source tree.
#
# The result is ${CMAKE_BINARY_DIR}/generated/BuildSecrets.h, reached through the
# interface target `build_secrets`. The public halves of all key pairs are written
# to ${CMAKE_BINARY_DIR}/secrets/public/<name>.pem for the readers outside the
# programs (signature checkers, senders of secure workflow values).

find_program(QM_OPENSSL_EXECUTABLE openssl REQUIRED)

set(QM_SECRET_VALUE_PASSPHRASE "" CACHE STRING
  "Passphrase of encrypted option values: 64 printable ASCII characters without blanks (empty: generated per build tree)")
set(QM_ATA_SECURITY_PASSWORD "" CACHE STRING
  "ATA security password set before a Secure Erase: 31 printable ASCII characters (empty: generated per build tree)")
set(QM_REPORT_SIGNING_KEY "" CACHE FILEPATH
  "PEM RSA private key that signs reports (empty: generated per build tree)")
set(QM_ISSUE_REPORT_ENCRYPTION_KEY "" CACHE FILEPATH
  "PEM RSA key, private or public, whose public half seals issue-report bundles (empty: generated per build tree)")
set(QM_ISSUE_REPORT_SIGNING_KEY "" CACHE FILEPATH
  "PEM RSA private key that signs sealed issue-report bundles (empty: generated per build tree)")
set(QM_WORKFLOW_KEY "" CACHE FILEPATH
  "PEM RSA private key that decrypts secure workflow values (empty: generated per build tree)")
# The start-up program's keys. Its one report-signing key serves both the re-signed
# portal report and the integrity element of its issue report.
set(QM_STARTUP_REPORT_SIGNING_KEY "" CACHE FILEPATH
  "PEM RSA private key (2048 bits) that signs the start-up program's reports (empty: generated per build tree)")
set(QM_STARTUP_ISSUE_REPORT_ENCRYPTION_KEY "" CACHE FILEPATH
  "PEM RSA key (4096 bits), private or public, whose public half encrypts the start-up program's issue reports (empty: generated per build tree)")
set(QM_STARTUP_ISSUE_REPORT_SIGNING_KEY "" CACHE FILEPATH
  "PEM RSA private key (4096 bits) that signs the start-up program's issue-report blocks (empty: generated per build tree)")
mark_as_advanced(QM_SECRET_VALUE_PASSPHRASE QM_ATA_SECURITY_PASSWORD QM_REPORT_SIGNING_KEY
  QM_ISSUE_REPORT_ENCRYPTION_KEY QM_ISSUE_REPORT_SIGNING_KEY QM_WORKFLOW_KEY QM_STARTUP_REPORT_SIGNING_KEY
  QM_STARTUP_ISSUE_REPORT_ENCRYPTION_KEY QM_STARTUP_ISSUE_REPORT_SIGNING_KEY)

set(_qm_secrets_dir ${CMAKE_BINARY_DIR}/secrets)
set(_qm_generated_dir ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${_qm_secrets_dir} ${_qm_secrets_dir}/public ${_qm_generated_dir})
# The header holds the passphrase and the ATA password in clear: like the secrets, it
# is for the builder's eyes only.
file(CHMOD ${_qm_secrets_dir} ${_qm_secrets_dir}/public ${_qm_generated_dir}
  DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

function(_qm_openssl)
  execute_process(COMMAND ${QM_OPENSSL_EXECUTABLE} ${ARGN}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "BuildSecrets: openssl ${ARGV0} failed: ${err}")
  endif()
  set(_qm_openssl_out "${out}" PARENT_SCOPE)
endfunction()

function(_qm_random_hex count outvar)
  _qm_openssl(rand -hex ${count})
  set(${outvar} "${_qm_openssl_out}" PARENT_SCOPE)
endfunction()

# Checks that text has the given length and only characters from first to last.
function(_qm_check_secret_text name text length first last)
  string(LENGTH "${text}" n)
  if(NOT n EQUAL length)
    message(FATAL_ERROR "BuildSecrets: ${name} must be ${length} characters long, not ${n}")
  endif()
  string(HEX "${text}" hex)
  string(REGEX MATCHALL ".." bytes "${hex}")
  foreach(b ${bytes})
    math(EXPR v "0x${b}")
    if(v LESS first OR v GREATER last)
      message(FATAL_ERROR "BuildSecrets: ${name} holds a character outside the allowed printable range")
    endif()
  endforeach()
endfunction()

# A random text of `length` printable ASCII characters without blanks (! to ~).
# Rejection sampling keeps every character equally likely.
function(_qm_random_printable length outvar)
  set(text "")
  set(have 0)
  while(have LESS length)
    _qm_random_hex(256 hex)
    string(REGEX MATCHALL ".." bytes "${hex}")
    foreach(b ${bytes})
      if(NOT have LESS length)
        break()
      endif()
      math(EXPR v "0x${b}")
      if(v LESS 188)
        math(EXPR c "33 + ${v} % 94")
        string(ASCII ${c} ch)
        string(APPEND text "${ch}")
        math(EXPR have "${have} + 1")
      endif()
    endforeach()
  endwhile()
  set(${outvar} "${text}" PARENT_SCOPE)
endfunction()

# The value of a text setting, or the one generated and kept for this build tree.
function(_qm_secret_text setting file length first last outvar)
  if(NOT "${${setting}}" STREQUAL "")
    set(text "${${setting}}")
  elseif(EXISTS ${_qm_secrets_dir}/${file})
    file(READ ${_qm_secrets_dir}/${file} text)
  else()
    _qm_random_printable(${length} text)
    file(WRITE ${_qm_secrets_dir}/${file} "${text}")
    file(CHMOD ${_qm_secrets_dir}/${file} PERMISSIONS OWNER_READ OWNER_WRITE)
  endif()
  _qm_check_secret_text(${setting} "${text}" ${length} ${first} ${last})
  set(${outvar} "${text}" PARENT_SCOPE)
endfunction()

# "0x41, 0x42, ..." for a hex string, 12 bytes a line.
function(_qm_hex_to_c hex outvar)
  string(REGEX MATCHALL ".." bytes "${hex}")
  set(out "")
  set(i 0)
  foreach(b ${bytes})
    if(i GREATER 0)
      math(EXPR col "${i} % 12")
      if(col EQUAL 0)
        string(APPEND out ",\n    ")
      else()
        string(APPEND out ", ")
      endif()
    endif()
    string(APPEND out "0x${b}")
    math(EXPR i "${i} + 1")
  endforeach()
  set(${outvar} "${out}" PARENT_SCOPE)
endfunction()

# Bytewise exclusive or of two hex strings of equal length.
function(_qm_hex_xor a b outvar)
  string(REGEX MATCHALL ".." abytes "${a}")
  string(REGEX MATCHALL ".." bbytes "${b}")
  list(LENGTH abytes n)
  math(EXPR last "${n} - 1")
  set(out "")
  foreach(i RANGE ${last})
    list(GET abytes ${i} x)
    list(GET bbytes ${i} y)
    math(EXPR v "0x${x} ^ 0x${y}" OUTPUT_FORMAT HEXADECIMAL)
    string(SUBSTRING "${v}" 2 -1 v)
    string(LENGTH "${v}" len)
    if(len LESS 2)
      set(v "0${v}")
    endif()
    string(APPEND out "${v}")
  endforeach()
  set(${outvar} "${out}" PARENT_SCOPE)
endfunction()

set(_qm_key_declarations "")

# One embedded key: takes the PEM from the setting or generates it once, writes
# its public half to secrets/public/, enciphers the half the program carries
# (DER private key, or DER PKCS#1 public key) under an AES-256-CBC key and IV that
# are stored only as two masks each, and appends the C++ definitions.
function(_qm_embedded_key name setting bits half)
  set(pem "${${setting}}")
  if(pem STREQUAL "")
    set(pem ${_qm_secrets_dir}/${name}.pem)
    if(NOT EXISTS ${pem})
      message(STATUS "BuildSecrets: generating the ${bits}-bit RSA key ${name}")
      _qm_openssl(genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:${bits} -out ${pem}.tmp)
      file(CHMOD ${pem}.tmp PERMISSIONS OWNER_READ OWNER_WRITE)
      file(RENAME ${pem}.tmp ${pem})
    endif()
  else()
    if(NOT EXISTS ${pem})
      message(FATAL_ERROR "BuildSecrets: ${setting} names a missing file: ${pem}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${pem})
  endif()

  # A public PEM is accepted only where the program carries the public half.
  execute_process(COMMAND ${QM_OPENSSL_EXECUTABLE} pkey -in ${pem} -noout
    RESULT_VARIABLE is_private_rc OUTPUT_QUIET ERROR_QUIET)
  if(is_private_rc EQUAL 0)
    set(in_args -in ${pem})
  elseif(half STREQUAL "public")
    set(in_args -pubin -in ${pem})
  else()
    message(FATAL_ERROR "BuildSecrets: ${setting} must name a PEM RSA private key")
  endif()

  set(plain ${_qm_secrets_dir}/${name}.der.tmp)
  set(blob ${_qm_secrets_dir}/${name}.blob.tmp)
  _qm_openssl(rsa ${in_args} -noout)
  # The public half is written only when it changed: re-configuring rewrites no file whose
  # content stays the same.
  set(public ${_qm_secrets_dir}/public/${name}.pem)
  _qm_openssl(pkey ${in_args} -pubout -out ${public}.tmp)
  file(COPY_FILE ${public}.tmp ${public} ONLY_IF_DIFFERENT)
  file(REMOVE ${public}.tmp)
  file(CHMOD ${public} PERMISSIONS OWNER_READ OWNER_WRITE)
  if(half STREQUAL "private")
    _qm_openssl(pkey ${in_args} -outform DER -out ${plain})
  else()
    _qm_openssl(rsa ${in_args} -RSAPublicKey_out -outform DER -out ${plain})
  endif()

  # The masks are kept, so the enciphered block and the header stay the same
  # from one configure to the next.
  set(maskfile ${_qm_secrets_dir}/${name}.mask)
  if(EXISTS ${maskfile})
    file(READ ${maskfile} mask)
    string(STRIP "${mask}" mask)
  else()
    _qm_random_hex(96 mask)
    file(WRITE ${maskfile} "${mask}\n")
    file(CHMOD ${maskfile} PERMISSIONS OWNER_READ OWNER_WRITE)
  endif()
  string(SUBSTRING "${mask}" 0 128 keymask)
  string(SUBSTRING "${mask}" 128 64 ivmask)
  string(SUBSTRING "${keymask}" 0 64 k1)
  string(SUBSTRING "${keymask}" 64 64 k2)
  string(SUBSTRING "${ivmask}" 0 32 v1)
  string(SUBSTRING "${ivmask}" 32 32 v2)
  _qm_hex_xor(${k1} ${k2} aeskey)
  _qm_hex_xor(${v1} ${v2} aesiv)
  _qm_openssl(enc -aes-256-cbc -K ${aeskey} -iv ${aesiv} -in ${plain} -out ${blob})
  file(READ ${blob} blobhex HEX)
  file(REMOVE ${plain} ${blob})

  _qm_hex_to_c(${blobhex} blob_c)
  _qm_hex_to_c(${keymask} keymask_c)
  _qm_hex_to_c(${ivmask} ivmask_c)
  string(LENGTH "${blobhex}" hexlen)
  math(EXPR bloblen "${hexlen} / 2")
  set(decl "
// RSA, ${half} half, ${bloblen} enciphered bytes.
inline constexpr EmbeddedKey<${bloblen}> ${name} = {
    {
    ${blob_c}},
    {${keymask_c}},
    {${ivmask_c}},
};
")
  set(_qm_key_declarations "${_qm_key_declarations}${decl}" PARENT_SCOPE)
endfunction()

_qm_secret_text(QM_SECRET_VALUE_PASSPHRASE passphrase.txt 64 33 126 _qm_passphrase)
_qm_secret_text(QM_ATA_SECURITY_PASSWORD ata-password.txt 31 32 126 _qm_ata_password)
string(HEX "${_qm_passphrase}" _qm_hex)
_qm_hex_to_c(${_qm_hex} _qm_passphrase_c)
string(HEX "${_qm_ata_password}" _qm_hex)
_qm_hex_to_c(${_qm_hex} _qm_ata_password_c)

# Generates side by side the keys (name, setting, bits triples) that are neither set nor
# kept yet: one after another, a fresh tree's seven keys took half of its first configure.
# The commands of one execute_process run at the same time; none reads or writes the pipe.
function(_qm_generate_missing_keys)
  set(commands)
  set(pems)
  set(triples ${ARGN})
  while(triples)
    list(POP_FRONT triples name setting bits)
    set(pem ${_qm_secrets_dir}/${name}.pem)
    if("${${setting}}" STREQUAL "" AND NOT EXISTS ${pem})
      message(STATUS "BuildSecrets: generating the ${bits}-bit RSA key ${name}")
      list(APPEND commands COMMAND ${QM_OPENSSL_EXECUTABLE} genpkey -algorithm RSA
        -pkeyopt rsa_keygen_bits:${bits} -out ${pem}.tmp)
      list(APPEND pems ${pem})
    endif()
  endwhile()
  if(NOT pems)
    return()
  endif()
  execute_process(${commands} RESULTS_VARIABLE results OUTPUT_QUIET ERROR_VARIABLE err)
  foreach(pem result IN ZIP_LISTS pems results)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "BuildSecrets: openssl genpkey failed for ${pem}: ${err}")
    endif()
    file(CHMOD ${pem}.tmp PERMISSIONS OWNER_READ OWNER_WRITE)
    file(RENAME ${pem}.tmp ${pem})
  endforeach()
endfunction()

_qm_generate_missing_keys(
  ReportSigningKey QM_REPORT_SIGNING_KEY 2048
  IssueReportEncryptionKey QM_ISSUE_REPORT_ENCRYPTION_KEY 4096
  IssueReportSigningKey QM_ISSUE_REPORT_SIGNING_KEY 4096
  WorkflowKey QM_WORKFLOW_KEY 2048
  StartupReportSigningKey QM_STARTUP_REPORT_SIGNING_KEY 2048
  StartupIssueReportEncryptionKey QM_STARTUP_ISSUE_REPORT_ENCRYPTION_KEY 4096
  StartupIssueReportSigningKey QM_STARTUP_ISSUE_REPORT_SIGNING_KEY 4096)
_qm_embedded_key(ReportSigningKey QM_REPORT_SIGNING_KEY 2048 private)
_qm_embedded_key(IssueReportEncryptionKey QM_ISSUE_REPORT_ENCRYPTION_KEY 4096 public)
_qm_embedded_key(IssueReportSigningKey QM_ISSUE_REPORT_SIGNING_KEY 4096 private)
_qm_embedded_key(WorkflowKey QM_WORKFLOW_KEY 2048 private)
_qm_embedded_key(StartupReportSigningKey QM_STARTUP_REPORT_SIGNING_KEY 2048 private)
_qm_embedded_key(StartupIssueReportEncryptionKey QM_STARTUP_ISSUE_REPORT_ENCRYPTION_KEY 4096 public)
_qm_embedded_key(StartupIssueReportSigningKey QM_STARTUP_ISSUE_REPORT_SIGNING_KEY 4096 private)

# The key-report upload's SSH settings. The private key is an OpenSSH ed25519 key
# without passphrase; the start-up program carries it whole as its resource Private.key
# (the file is ${QM_KEYREPORT_SSH_KEY_FILE}), its public half goes to
# secrets/public/KeyReportSshKey.pub for the server's authorised keys. Without a
# fingerprint a host key pair for the server is made here (secrets/keyreport-host-key)
# and the program trusts that one.
find_program(QM_SSH_KEYGEN_EXECUTABLE ssh-keygen REQUIRED)
set(QM_KEYREPORT_SSH_KEY "" CACHE FILEPATH
  "OpenSSH private key (ed25519, no passphrase) of the key-report upload (empty: generated per build tree)")
set(QM_KEYREPORT_SSH_ACCOUNT "" CACHE STRING
  "SSH account on the key-report server (empty: the user who configured the build tree)")
set(QM_KEYREPORT_HOST_KEY_FINGERPRINT "" CACHE STRING
  "SHA-256 fingerprint of the key-report server's host key, as ssh-keygen -l prints it: SHA256:<base64> (empty: a host key pair is generated per build tree)")
mark_as_advanced(QM_KEYREPORT_SSH_KEY QM_KEYREPORT_SSH_ACCOUNT QM_KEYREPORT_HOST_KEY_FINGERPRINT)

# ssh-keygen with the given arguments; EMPTY_PASSPHRASE adds the empty passphrase
# (-N "" or -P "") that a forwarded list would lose.
function(_qm_ssh_keygen)
  cmake_parse_arguments(ARG "" "EMPTY_PASSPHRASE" "" ${ARGN})
  if(ARG_EMPTY_PASSPHRASE)
    execute_process(COMMAND ${QM_SSH_KEYGEN_EXECUTABLE} ${ARG_EMPTY_PASSPHRASE} "" ${ARG_UNPARSED_ARGUMENTS}
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
  else()
    execute_process(COMMAND ${QM_SSH_KEYGEN_EXECUTABLE} ${ARG_UNPARSED_ARGUMENTS}
      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "BuildSecrets: ssh-keygen ${ARG_UNPARSED_ARGUMENTS} failed: ${err}")
  endif()
  set(_qm_ssh_keygen_out "${out}" PARENT_SCOPE)
endfunction()

# An ed25519 key pair at path (private) and path.pub, made once.
function(_qm_ssh_key_pair path comment)
  if(NOT EXISTS ${path})
    message(STATUS "BuildSecrets: generating the ed25519 SSH key ${path}")
    file(REMOVE ${path}.tmp ${path}.tmp.pub)
    _qm_ssh_keygen(EMPTY_PASSPHRASE -N -q -t ed25519 -C ${comment} -f ${path}.tmp)
    file(CHMOD ${path}.tmp ${path}.tmp.pub PERMISSIONS OWNER_READ OWNER_WRITE)
    file(RENAME ${path}.tmp.pub ${path}.pub)
    file(RENAME ${path}.tmp ${path})
  endif()
endfunction()

set(QM_KEYREPORT_SSH_KEY_FILE "${QM_KEYREPORT_SSH_KEY}")
if(QM_KEYREPORT_SSH_KEY_FILE STREQUAL "")
  set(QM_KEYREPORT_SSH_KEY_FILE ${_qm_secrets_dir}/keyreport-ssh-key)
  _qm_ssh_key_pair(${QM_KEYREPORT_SSH_KEY_FILE} "tov-keyreport")
elseif(NOT EXISTS ${QM_KEYREPORT_SSH_KEY_FILE})
  message(FATAL_ERROR "BuildSecrets: QM_KEYREPORT_SSH_KEY names a missing file: ${QM_KEYREPORT_SSH_KEY_FILE}")
else()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QM_KEYREPORT_SSH_KEY_FILE})
endif()
file(READ ${QM_KEYREPORT_SSH_KEY_FILE} _qm_text)
if(NOT _qm_text MATCHES "^-----BEGIN OPENSSH PRIVATE KEY-----")
  message(FATAL_ERROR "BuildSecrets: QM_KEYREPORT_SSH_KEY must name an OpenSSH private key block")
endif()
# Reading the public half also proves that no passphrase guards the key.
_qm_ssh_keygen(EMPTY_PASSPHRASE -P -y -f ${QM_KEYREPORT_SSH_KEY_FILE})
qm_write_if_changed(${_qm_secrets_dir}/public/KeyReportSshKey.pub "${_qm_ssh_keygen_out}\n")
file(CHMOD ${_qm_secrets_dir}/public/KeyReportSshKey.pub PERMISSIONS OWNER_READ OWNER_WRITE)

set(_qm_keyreport_account "${QM_KEYREPORT_SSH_ACCOUNT}")
if(_qm_keyreport_account STREQUAL "")
  if(EXISTS ${_qm_secrets_dir}/keyreport-account.txt)
    file(READ ${_qm_secrets_dir}/keyreport-account.txt _qm_keyreport_account)
  else()
    execute_process(COMMAND id -un OUTPUT_VARIABLE _qm_keyreport_account OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR _qm_keyreport_account STREQUAL "")
      set(_qm_keyreport_account "$ENV{USER}")
    endif()
    file(WRITE ${_qm_secrets_dir}/keyreport-account.txt "${_qm_keyreport_account}")
    file(CHMOD ${_qm_secrets_dir}/keyreport-account.txt PERMISSIONS OWNER_READ OWNER_WRITE)
  endif()
endif()
if(NOT _qm_keyreport_account MATCHES "^[A-Za-z0-9_][A-Za-z0-9._-]*$")
  message(FATAL_ERROR "BuildSecrets: QM_KEYREPORT_SSH_ACCOUNT must be an account name (letters, digits, '.', '_', '-')")
endif()

set(_qm_fingerprint "${QM_KEYREPORT_HOST_KEY_FINGERPRINT}")
if(_qm_fingerprint STREQUAL "")
  _qm_ssh_key_pair(${_qm_secrets_dir}/keyreport-host-key "tov-keyreport-host")
  file(COPY_FILE ${_qm_secrets_dir}/keyreport-host-key.pub ${_qm_secrets_dir}/public/KeyReportHostKey.pub
    ONLY_IF_DIFFERENT)
  _qm_ssh_keygen(-l -E sha256 -f ${_qm_secrets_dir}/keyreport-host-key.pub)
  string(REGEX MATCH "SHA256:[A-Za-z0-9+/]+" _qm_fingerprint "${_qm_ssh_keygen_out}")
endif()
string(REGEX REPLACE "^SHA256:" "" _qm_b64 "${_qm_fingerprint}")
string(REGEX REPLACE "=+$" "" _qm_b64 "${_qm_b64}")
if(NOT _qm_b64 MATCHES "^[A-Za-z0-9+/]+$")
  message(FATAL_ERROR "BuildSecrets: QM_KEYREPORT_HOST_KEY_FINGERPRINT must be SHA256:<base64>")
endif()
file(WRITE ${_qm_secrets_dir}/fingerprint.b64.tmp "${_qm_b64}=\n")
execute_process(COMMAND ${QM_OPENSSL_EXECUTABLE} base64 -d -A -in ${_qm_secrets_dir}/fingerprint.b64.tmp
  -out ${_qm_secrets_dir}/fingerprint.bin.tmp RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(rc EQUAL 0)
  file(READ ${_qm_secrets_dir}/fingerprint.bin.tmp _qm_hex HEX)
else()
  set(_qm_hex "")
endif()
file(REMOVE ${_qm_secrets_dir}/fingerprint.b64.tmp ${_qm_secrets_dir}/fingerprint.bin.tmp)
string(LENGTH "${_qm_hex}" _qm_hexlen)
if(NOT _qm_hexlen EQUAL 64)
  message(FATAL_ERROR "BuildSecrets: QM_KEYREPORT_HOST_KEY_FINGERPRINT is not a SHA-256 digest: ${_qm_fingerprint}")
endif()
_qm_hex_to_c(${_qm_hex} _qm_fingerprint_c)
string(HEX "${_qm_keyreport_account}" _qm_hex)
_qm_hex_to_c(${_qm_hex} _qm_keyreport_account_c)
set(_qm_keyreport_declarations "
namespace Detail {
inline constexpr char KeyReportAccount[] = {
    ${_qm_keyreport_account_c}, 0};
} // namespace Detail

// The key-report server's SSH account.
inline constexpr std::string_view KeyReportSshAccount{Detail::KeyReportAccount, sizeof(Detail::KeyReportAccount) - 1};
// SHA-256 of the key-report server's host key blob, as the SSH handshake hands it over.
inline constexpr std::array<std::uint8_t, 32> KeyReportHostKeySha256 = {
    ${_qm_fingerprint_c}};
")

set(_qm_header "// Generated by cmake/BuildSecrets.cmake for this build tree. Do not edit or commit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace BuildSecrets {

namespace Detail {
inline constexpr char Passphrase[] = {
    ${_qm_passphrase_c}, 0};
inline constexpr char AtaPassword[] = {
    ${_qm_ata_password_c}, 0};
} // namespace Detail

// Passphrase of \"<enc>\" option values, shared by every program of this build.
inline constexpr std::string_view SecretValuePassphrase{Detail::Passphrase, sizeof(Detail::Passphrase) - 1};
// Security password the device layer sets on a drive before an ATA Secure Erase.
inline constexpr std::string_view AtaSecurityPassword{Detail::AtaPassword, sizeof(Detail::AtaPassword) - 1};

// An RSA key half enciphered with AES-256-CBC. The deciphering key is the bytewise
// exclusive or of the two halves of keyMask, the IV that of the two halves of ivMask,
// so neither lies in the program whole. Masks and blob are the crypto library's key
// record: CorvaneCrypto::PrivateKey and PublicKey are built straight from one.
template <std::size_t N>
struct EmbeddedKey {
    std::array<std::uint8_t, N> blob;
    std::array<std::uint8_t, 64> keyMask;
    std::array<std::uint8_t, 32> ivMask;
};
${_qm_key_declarations}${_qm_keyreport_declarations}
} // namespace BuildSecrets
")

file(WRITE ${_qm_secrets_dir}/BuildSecrets.h.tmp "${_qm_header}")
file(COPY_FILE ${_qm_secrets_dir}/BuildSecrets.h.tmp ${_qm_generated_dir}/BuildSecrets.h ONLY_IF_DIFFERENT)
file(REMOVE ${_qm_secrets_dir}/BuildSecrets.h.tmp)
# Also for a header written before it was kept private; the file's time stays, so
# nothing is rebuilt for it.
file(CHMOD ${_qm_generated_dir}/BuildSecrets.h PERMISSIONS OWNER_READ OWNER_WRITE)

add_library(build_secrets INTERFACE)
target_include_directories(build_secrets INTERFACE ${_qm_generated_dir})
