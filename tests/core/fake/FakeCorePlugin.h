// Control block of the fake core support plugin that the core tests load.
#pragma once

#include "platform/coreplugins/CorePluginApi.h"

// The test reaches this block through the plugin's extra export
// "FAKE_Control" (it opens the same file, so both see one instance) and sets
// what the plugin answers before the host loads it.
struct FAKE_CONTROL {
    CORE_STATIC_INFO info;
    int getApiResult;
    int setApiResult;
    int initResult;
    int reconfigureResult;
    int staticInfoResult;
    int omitInit;         // table without Init
    int omitStaticInfo;   // table without GetStaticInfo
    int noMapSymbols;     // GetMapSymPrefix answers 0
    int initCalls;
    int reconfigureCalls;
    CORE_PLUGIN_CONFIG lastConfig;
    CORE_HOST_API host;
    // When wideAddr is not 0, the instruction there decodes to wideRecord
    // instead (any private word, flags, target and length a plugin may give).
    CP_U64 wideAddr;
    CORE_INST_INFO wideRecord;
};

typedef FAKE_CONTROL *(*FAKE_CONTROL_FUNC)(void);

// Instructions of the fake core, two bytes at the address read through the
// host: byte 0 the length (0 not decodable), byte 1 the flag bits 0-7.
