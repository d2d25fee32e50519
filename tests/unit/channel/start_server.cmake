# Starts the channel tests' local object server and writes their storage
# configuration: the server's test account and port.
#   cmake -DSTART=start.sh -DSTATE=dir -DACCOUNT=account.json -DCONFIG=cos_config.json -P start_server.cmake
execute_process(COMMAND bash "${START}" "${STATE}" RESULT_VARIABLE started)
if(NOT started EQUAL 0)
  message(FATAL_ERROR "the object server did not start")
endif()
file(READ "${ACCOUNT}" account)
string(JSON secret_id GET "${account}" SecretId)
string(JSON secret_key GET "${account}" SecretKey)
string(JSON region GET "${account}" Region)
file(READ "${STATE}/port" port)
string(STRIP "${port}" port)
if(NOT port MATCHES "^[0-9]+$")
  message(FATAL_ERROR "no object server port in ${STATE}/port")
endif()
get_filename_component(folder "${CONFIG}" DIRECTORY)
file(MAKE_DIRECTORY "${folder}")
file(WRITE "${CONFIG}.tmp" "{
  \"SecretId\": \"${secret_id}\",
  \"SecretKey\": \"${secret_key}\",
  \"Region\": \"${region}\",
  \"DestDomain\": \"127.0.0.1:${port}\",
  \"LogoutType\": 0
}
")
file(RENAME "${CONFIG}.tmp" "${CONFIG}")
