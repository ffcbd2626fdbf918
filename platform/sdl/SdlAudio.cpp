// Sound through SDL_mixer: effects on any free mixer channel, music as a looping
// Mix_Music. Without an audio device the game runs silent.
#include <SDL.h>
#include <SDL_mixer.h>

#include <map>
#include <set>

#include "platform/Log.h"
#include "platform/sdl/SdlBackend.h"

namespace eng::sdl {

namespace {

constexpr int kChannels = 16;  // overlapping effects; the oldest is cut when all are busy

// Keeps the mute state and otherwise does nothing: the game behaves the same with no sound.
class SilentAudio : public IAudio {
public:
    void PlayOneShot(const std::string&) override {}
    void PlayMusic(const std::string&) override {}
    void SetMuted(AudioSource src, bool m) override { muted_[static_cast<int>(src)] = m; }
    bool IsMuted(AudioSource src) const override { return muted_[static_cast<int>(src)]; }

private:
    bool muted_[2] = {false, false};
};

// Takes over an audio device that CreateAudio has already opened, and closes it when destroyed.
class MixerAudio : public IAudio {
public:
    explicit MixerAudio(std::string dir) : dir_(std::move(dir)) {}
    ~MixerAudio() override {
        // Playback stops before the clips it reads are freed, and the clips are freed while the
        // mixer is still open.
        Mix_HaltMusic();
        Mix_HaltChannel(-1);
        if (music_) Mix_FreeMusic(music_);
        for (auto& [name, c] : chunks_)
            if (c) Mix_FreeChunk(c);
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        // SDL as a whole shuts down only if no other subsystem, such as video, is still in use.
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }

    void PlayOneShot(const std::string& name) override {
        Mix_Chunk* c = Chunk(name);
        if (!c) return;
        int ch = Mix_PlayChannel(-1, c, 0);
        if (ch < 0) {
            // No channel was free, so the one playing longest is halted and reused.
            int oldest = Mix_GroupOldest(-1);
            if (oldest >= 0) {
                Mix_HaltChannel(oldest);
                ch = Mix_PlayChannel(oldest, c, 0);
            }
        }
        // A muted effect still plays, at zero volume, so timing stays the same.
        if (ch >= 0) Mix_Volume(ch, muted_[0] ? 0 : MIX_MAX_VOLUME);
    }

    void PlayMusic(const std::string& name) override {
        // Paused music still counts as playing, so asking again for the current track while muted
        // keeps its position. After a failed load music_ is null, so the same name is tried again.
        if (name == musicName_ && music_ && Mix_PlayingMusic()) return;
        Mix_HaltMusic();
        if (music_) Mix_FreeMusic(music_);
        music_ = nullptr;
        musicName_ = name;
        std::string path = dir_ + "/" + name + ".wav";
        music_ = Mix_LoadMUS(path.c_str());
        if (!music_) {
            Warn(name, "cannot load music " + path + ": " + Mix_GetError());
            return;
        }
        if (Mix_PlayMusic(music_, -1) != 0) {
            Warn(name, "cannot play music " + path + ": " + Mix_GetError());
            return;
        }
        // A muted track is started and then paused, so unmuting has something to resume.
        if (muted_[1]) Mix_PauseMusic();
    }

    void SetMuted(AudioSource src, bool m) override {
        int i = static_cast<int>(src);
        muted_[i] = m;
        if (src == AudioSource::Effects) {
            // Channel -1 means all of them, so effects already sounding change at once too.
            Mix_Volume(-1, m ? 0 : MIX_MAX_VOLUME);
        } else if (m) {
            Mix_PauseMusic();
        } else if (music_) {
            // Unmuting carries on where the music stopped.
            if (Mix_PausedMusic()) Mix_ResumeMusic();
            else if (!Mix_PlayingMusic()) Mix_PlayMusic(music_, -1);
        }
    }
    bool IsMuted(AudioSource src) const override { return muted_[static_cast<int>(src)]; }

private:
    Mix_Chunk* Chunk(const std::string& name) {
        auto it = chunks_.find(name);
        if (it != chunks_.end()) return it->second;
        std::string path = dir_ + "/" + name + ".wav";
        SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
        // The 1 makes the mixer close the stream, even when decoding fails. Opening the file
        // separately lets the warnings tell a missing clip from an unreadable one.
        Mix_Chunk* c = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
        if (!rw) Warn(name, "missing sound " + path);
        else if (!c) Warn(name, "cannot load sound " + path + ": " + Mix_GetError());
        chunks_[name] = c;  // a missing clip is remembered, not retried every call
        return c;
    }
    void Warn(const std::string& key, const std::string& msg) {
        // Insertion succeeds only the first time, so each name logs at most one warning however
        // often it is requested.
        if (warned_.insert(key).second) LogWarning(msg);
    }

    std::string dir_;
    // Owned clips by name; null marks one that failed to load.
    std::map<std::string, Mix_Chunk*> chunks_;
    Mix_Music* music_ = nullptr;
    std::string musicName_;
    bool muted_[2] = {false, false};
    std::set<std::string> warned_;
};

}  // namespace

std::unique_ptr<IAudio> CreateAudio(const std::string& soundDir) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        LogWarning(std::string("no audio, the game runs silent: ") + SDL_GetError());
        return std::make_unique<SilentAudio>();
    }
    // 44100 Hz stereo with a buffer of 1024 sample frames, about 23 ms of sound (1024 / 44100).
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        LogWarning(std::string("no audio device, the game runs silent: ") + Mix_GetError());
        // No MixerAudio exists yet to undo the subsystem start, so it is undone here.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return std::make_unique<SilentAudio>();
    }
    Mix_AllocateChannels(kChannels);
    return std::make_unique<MixerAudio>(soundDir);
}

}  // namespace eng::sdl
