// The eight save files: one line of Base64 of indented UTF-8 JSON each, written
// atomically, skipped when unchanged, and read back member by member so a
// damaged file costs only what is damaged.
#include "core/GameManager.h"
#include "persistence/PersistenceModule.h"
#include "platform/Files.h"
#include "platform/Log.h"

namespace {

const SaveRecordDef& Def(int i) { return SaveRecordDefs()[static_cast<size_t>(i)]; }

SaveRecordState& Held(GameManager& gm, int i) {
    SaveRecordState* held[8] = {&gm.playerData, &gm.marketData, &gm.furnitureData, &gm.coinData,
                                &gm.emplsData,  &gm.makingData, &gm.questData,     &gm.colorData};
    return *held[i];
}

void Save(GameManager& gm, int i) {
    const SaveRecordDef& def = Def(i);
    SaveRecordState& held = Held(gm, i);
    auto& files = eng::E().files();
    // Unchanged values give unchanged bytes: skip the encoding and the write.
    thread_local std::string raw;
    RecordRaw(gm, def, raw);
    if (!held.lastWritten.empty() && raw == held.lastRaw) return;
    thread_local std::string json;
    RecordToText(gm, def, json);
    std::string text = EncodeRecordText(json);
    if (text == held.lastWritten && files.Exists(def.file)) {
        held.lastRaw = raw;
        return;
    }
    bool ok = files.WriteAtomic(def.file, text);
    // Something else took the file's place: keep it aside, then write again.
    if (!ok && files.IsDirectory(def.file) && files.MoveAside(def.file, ".bad")) ok = files.WriteAtomic(def.file, text);
    if (ok) {
        held.lastWritten = text;
        held.lastRaw = raw;
    }
}

void Load(GameManager& gm, int i) {
    const SaveRecordDef& def = Def(i);
    auto& files = eng::E().files();
    if (files.IsDirectory(def.file)) {
        eng::LogError(std::string(def.file) + " is a directory; moved aside as " + def.file + ".bad");
        files.MoveAside(def.file, ".bad");
        gm.saveDamaged = true;
        return;
    }
    if (!files.Exists(def.file)) return;
    auto text = files.Read(def.file);
    if (!text) {
        eng::LogError(std::string("cannot read ") + def.file);
        gm.saveDamaged = true;
        return;
    }
    LoadReport rep = ApplyRecordText(gm, def, *text);
    if (rep.unreadable || !rep.badMembers.empty()) {
        // Keep the player's bytes: the next save rewrites the file from what was good.
        std::string why = rep.unreadable ? "is not valid Base64 JSON" : "has bad members:";
        for (auto& m : rep.badMembers) why += " " + m;
        eng::LogError(std::string(def.file) + " " + why + "; a copy is kept as " + def.file + ".bad");
        eng::WriteFileAtomic(files.Path(std::string(def.file) + ".bad"), *text);
        gm.saveDamaged = true;
        return;
    }
    // Only a file already in the form a save writes counts as written; an older or
    // hand-made one (short arrays, other spacing) is rewritten by the first save.
    std::string json;
    RecordToText(gm, def, json);
    if (EncodeRecordText(json) == *text) {
        Held(gm, i).lastWritten = *text;
        RecordRaw(gm, def, Held(gm, i).lastRaw);
    }
}

}  // namespace

void GameManager::SavePlayerDataToJson() { Save(*this, 0); }
void GameManager::LoadPlayerDataToJson() { Load(*this, 0); }
void GameManager::SaveMarketDataToJson() { Save(*this, 1); }
void GameManager::LoadMarketDataToJson() { Load(*this, 1); }
void GameManager::SaveFurnitureDataToJson() { Save(*this, 2); }
void GameManager::LoadFurnitureDataToJson() { Load(*this, 2); }
void GameManager::SaveCoinDataToJson() { Save(*this, 3); }
void GameManager::LoadCoinDataToJson() { Load(*this, 3); }
void GameManager::SaveEmplsDataToJson() { Save(*this, 4); }
void GameManager::LoadEmplsDataToJson() { Load(*this, 4); }
void GameManager::SaveMakingDataToJson() { Save(*this, 5); }
void GameManager::LoadMakingDataToJson() { Load(*this, 5); }
void GameManager::SaveQuestDataToJson() { Save(*this, 6); }
void GameManager::LoadQuestDataToJson() { Load(*this, 6); }
void GameManager::SaveColorDataToJson() { Save(*this, 7); }
void GameManager::LoadColorDataToJson() { Load(*this, 7); }

void GameManager::SaveAll() {
    SavePlayerDataToJson();
    SaveMarketDataToJson();
    SaveFurnitureDataToJson();
    SaveCoinDataToJson();
    SaveEmplsDataToJson();
    SaveMakingDataToJson();
    SaveQuestDataToJson();
    SaveColorDataToJson();
}

// The fourteen boost and advert timer keys of the preference store.
void GameManager::WriteTimerKeys() {
    auto& p = eng::E().prefs();
    auto b = [](bool v) { return v ? std::string("true") : std::string("false"); };
    p.SetString("event1On", b(event1On));
    p.SetString("eventGuestOn", b(eventGuestOn));
    p.SetFloat("event1Time", event1Time);
    p.SetString("event2On", b(event2On));
    p.SetFloat("event2Time", event2Time);
    p.SetInt("event2", event2);
    for (int a = 0; a < 4; ++a) p.SetString("AdsCoolTimeOn" + std::to_string(a), b(AdsCoolTimeOn[a]));
    for (int a = 0; a < 4; ++a) p.SetFloat("AdsCoolTime" + std::to_string(a), AdsCoolTime[a]);
}

namespace persistence {

// The eight save files, in their order.
void StartLoad(GameManager& gm) {
    gm.LoadPlayerDataToJson();
    gm.LoadMarketDataToJson();
    gm.LoadFurnitureDataToJson();
    gm.LoadCoinDataToJson();
    gm.LoadEmplsDataToJson();
    gm.LoadMakingDataToJson();
    gm.LoadQuestDataToJson();
    gm.LoadColorDataToJson();
}

// Save first: the files hold the state of the previous frame.
void FrameSave(GameManager& gm) { gm.SaveAll(); }

}  // namespace persistence
