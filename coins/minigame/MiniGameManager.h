// The tapping mini-game: a countdown, then figures at fixed places; good ones
// score, a bad one ends the game. The points come back as extra customers.
#pragma once
#include <string>
#include <vector>

#include "platform/Engine.h"

class GameManager;
class MiniGameManager;

// One figure of the current game (a button on the game window).
class MiniGuest : public eng::Behaviour {
public:
    eng::SpriteRenderer* spriteRenderer = nullptr;  // unused: the figure is a canvas button
    MiniGameManager* manager = nullptr;
    eng::Vec2 spawnPoint;
    int type = 0;
    std::string sprite;
    bool clicked = false;

    void Update() override;
    void Tapped();
};

class MiniGameManager : public eng::Behaviour {
public:
    GameManager* gameManager = nullptr;
    float playTime = 0;
    float startTime = 0;
    int score = 0;
    bool ranBool = false;
    int gameSts = -1;  // -1 idle, 0 countdown, 1 playing, 2 just ended
    std::vector<MiniGuest*> guestS;
    eng::Object* mapImage = nullptr;
    std::vector<std::string> guestSprite, mapSprite;
    std::vector<eng::Vec2> spawnPoint;
    eng::Object *TimeText = nullptr, *TimeStartText = nullptr, *ScoreText = nullptr, *ResultText = nullptr;
    eng::Object *MiniGamePop = nullptr, *EndButton = nullptr, *TimeStart = nullptr, *StartPop = nullptr,
                *EndPop = nullptr;
    std::vector<int> cubeList;
    eng::Object* floorButton = nullptr;  // starts the game from the shop floor

    // Whole-run tallies for the simulator.
    int64_t gamesPlayed = 0, guestsWon = 0;

    void Awake() override;
    void Update() override;
    void GameSet();
    void RandumSpawn();
    void SpawnGuest(int place, int figure);
    void GameOver();
    void EndGame();
    void PlusScore() { score += 1; }
    bool IsBad(int figure) const;
    int GoodFigures() const;
};
