# The end-to-end cases, one ctest test each. All of them start velmora, which
# reads and (on close) writes the position file in the prefix's Documents.
velmora_add_e2e(startup FILE startup.test.js DOCUMENTS)
velmora_add_e2e(arguments FILE arguments.test.js DOCUMENTS)
velmora_add_e2e(window FILE window.test.js DOCUMENTS)
velmora_add_e2e(failures FILE failures.test.js DOCUMENTS)
velmora_add_e2e(transfer FILE transfer.test.js DOCUMENTS)
velmora_add_e2e(executable FILE executable.test.js)
velmora_add_e2e(console FILE console.test.js DOCUMENTS)
