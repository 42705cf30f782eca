# Optiboot's sources with the watchdog period it leaves through changed from 1 s to
# WATCHDOG (WATCHDOG_2S, WATCHDOG_4S): cmake -DIN=optiboot.c -DOUT=copy.c -DWATCHDOG=... -P
file(READ ${IN} text)
set(original "watchdogConfig(WATCHDOG_1S);")
string(FIND "${text}" "${original}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${IN}: no ${original} to change")
endif()
string(REPLACE "${original}" "watchdogConfig(${WATCHDOG});" text "${text}")
file(WRITE ${OUT} "${text}")
