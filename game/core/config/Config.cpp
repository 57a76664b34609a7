/*
 * Keeps the one ConfigRecord of the run in step with a binary value in the registry store.
 * LoadConfigRecord opens or creates the key, takes the stored record only when it parses, clamps
 * it, and writes the result straight back. LoadConfigAndShowSetup runs that load and then either
 * the installed set-up steps or a default that keeps the stored device GUIDs. Later saves go
 * through SaveConfig. KeepSettings skips the save while any PassingConfigChanges object is alive,
 * which a shared atomic counter tracks.
 */
#include "game/core/config/Config.h"

#include <atomic>
#include <cstdio>

#include "platform/registry/RegistryStore.h"

namespace kes {

ConfigRecord g_Config;

namespace {

SetupStepsFn g_setupSteps = nullptr;
std::atomic<int> g_passingChanges{0};
std::string g_storeError;

// The key lives under HKEY_LOCAL_MACHINE in whatever store RegistryStore::Default returns.
std::string ConfigKeyPath() { return plat::RegKeyPath(plat::kHKeyLocalMachine, kConfigKey); }

bool WriteConfig(plat::RegistryStore& store) {
    ConfigBytes bytes = SerializeConfigRecord(g_Config);
    if (store.SetValue(ConfigKeyPath(), kConfigValueName, plat::REG_BINARY, bytes) == plat::RegStatus::Ok)
        return true;
    std::fprintf(stderr, "The settings could not be saved: %s\n", store.LastError().c_str());
    return false;
}

// Without device enumeration the stored choice stands.
int KeepStoredDevices(const char*, Guid* outDisplayDriver, Guid* outDevice3D, Guid* outSound, int) {
    if (outDisplayDriver) *outDisplayDriver = g_Config.displayDriver;
    if (outDevice3D) *outDevice3D = g_Config.device3D;
    if (outSound) *outSound = g_Config.soundDevice;
    SaveConfig();
    // A fresh store handle is opened for every save.
    return 1;
}

}  // namespace

const std::string& ConfigStoreError() { return g_storeError; }

int LoadConfigRecord() {
    plat::RegistryStore store = plat::RegistryStore::Default();
    g_storeError.clear();
    if (store.CreateKey(ConfigKeyPath()) != plat::RegStatus::Ok) {
        // When the store gives no error text, the store's file is reported instead, so the message
        // is never empty.
        g_storeError = store.LastError().empty() ? store.File() : store.LastError();
        std::fprintf(stderr, "The settings key cannot be opened: %s\n", g_storeError.c_str());
        return 0;
    }
    plat::RegValue stored;
    if (store.QueryValue(ConfigKeyPath(), kConfigValueName, stored) == plat::RegStatus::Ok) {
        ConfigRecord loaded;
        // A record that does not parse leaves g_Config as it was, and those values are what gets
        // written back below.
        if (ParseConfigRecord(stored.data, loaded)) {
            ClampConfigRecord(loaded);
            g_Config = loaded;
        }
    }
    WriteConfig(store);
    // The language is set after the write-back, so the record just written keeps the language read
    // from the store, not 2.
    g_Config.language = 2;
    return 1;
}

SetupStepsFn SetSetupSteps(SetupStepsFn steps) {
    SetupStepsFn previous = g_setupSteps;
    g_setupSteps = steps;
    return previous;
}

int LoadConfigAndShowSetup(const char* title, Guid* outDisplayDriver, Guid* outDevice3D, Guid* outSound,
                           int showDialog) {
    if (!LoadConfigRecord()) return 0;
    // With no steps installed, the stored device choice is kept.
    SetupStepsFn steps = g_setupSteps ? g_setupSteps : KeepStoredDevices;
    return steps(title, outDisplayDriver, outDevice3D, outSound, showDialog);
}

bool SaveConfig() {
    plat::RegistryStore store = plat::RegistryStore::Default();
    return WriteConfig(store);
}

PassingConfigChanges::PassingConfigChanges() { ++g_passingChanges; }
PassingConfigChanges::~PassingConfigChanges() { --g_passingChanges; }

void KeepSettings() {
    // Any living PassingConfigChanges object blocks the save, however many there are.
    if (g_passingChanges.load() == 0) SaveConfig();
}

}  // namespace kes
