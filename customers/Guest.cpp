// Customers: arrival on the timer, the stroll, the walk to the stand, leaving
// and the fitting-room visit.
#include "customers/Guest.h"

#include <algorithm>
#include <cmath>

#include "core/GameManager.h"
#include "core/Tables.h"
#include "platform/Log.h"
#include "store/furniture/Furniture.h"

using eng::E;
using eng::Vec3;

namespace {

// The fitting room is furniture piece 3; it may not exist yet.
Furniture* FittingRoom(GameManager& gm) {
    return gm.furnitures.size() > 3 ? gm.furnitures[3] : nullptr;
}

void SetCurtainOpen(Furniture* room, bool open) {
    if (room) room->setOpen(open);
}

// Without the room the fee is 0, and the visit still runs to its end.
int FittingFee(const Furniture* room) { return room ? room->getfitPrice() : 0; }

}  // namespace

// The values are read once, on the first call after the tables are loaded, and later calls return
// the same object.
const GuestTuning& GuestTune() {
    static GuestTuning t;
    static bool read = false;
    if (!read && DataLoaded()) {  // never remember the zeros of tables not yet loaded
        const TuningBlock b("world.guest");
        t.size = b.Pair("size");
        t.tapSize = b.Pair("tapSize");
        t.startOffset = b.Pair("startOffset");
        t.moodSize = b.Pair("moodSize");
        t.moodOffset = b.Pair("moodOffset");
        eng::Vec2 sp = b.Pair("speedSteps");
        t.speedMin = static_cast<int>(sp.x);
        t.speedMax = static_cast<int>(sp.y);
        t.speedStep = b.Num("speedStep");
        t.strollMin = static_cast<int>(b.Num("strollMin"));
        t.wanderOffsetX = b.Num("wanderOffsetX");
        t.exitOffsetY = b.Num("exitOffsetY");
        t.pause = b.Num("pause");
        t.standWait = b.Num("standWait");
        t.exitStop = b.Num("exitStop");
        t.tapBonus = b.Num("tapBonus");
        t.tapSpeed = b.Num("tapSpeed");
        t.tapMaxSpeed = b.Num("tapMaxSpeed");
        t.tapMaxY = b.Num("tapMaxY");
        t.leaveSpeed = b.Num("leaveSpeed");
        t.moodTime = b.Num("moodTime");
        t.walkFrame = b.Num("walkFrame");
        t.fitChance = static_cast<int>(b.Num("fitChance"));
        const auto& fs = b.Raw("fitSteps");
        // A missing step reads as 0. FitStep compares its clock with "less than", so that phase is
        // then passed over.
        for (size_t i = 0; i < 3; ++i) t.fitSteps[i] = fs.is_array() && fs.size() > i ? JsonNum(fs[i]) : 0;
        // At least one draw, so that the range used in StrollOrStand is never empty.
        t.wanderDraws = std::max(1, static_cast<int>(b.Num("wanderDraws")));
        t.wanderNext.clear();
        if (const auto& wn = b.Raw("wanderNext"); wn.is_array())
            for (const auto& point : wn) {
                std::vector<std::pair<int, int>> steps;
                if (point.is_array())
                    for (const auto& e : point)
                        if (e.is_array() && e.size() == 2)
                            steps.push_back({static_cast<int>(JsonNum(e[0])), static_cast<int>(JsonNum(e[1]))});
                // A malformed point still adds an empty list, which keeps the list index equal to
                // the wander point's number.
                t.wanderNext.push_back(std::move(steps));
            }
        read = true;
    }
    return t;
}

// Gives a whole-numbered stroll length between strollMin and guestMovingTime cut to an integer, so
// 12.7 counts as 12. If that leaves no range, strollMin is used without a draw.
float DrawStrollTime(eng::Random& rnd, float guestMovingTime) {
    const int lo = GuestTune().strollMin;
    const int hi = static_cast<int>(std::trunc(guestMovingTime));
    if (hi <= lo) return static_cast<float>(lo);
    return static_cast<float>(rnd.Range(lo, hi));
}

// ---------------------------------------------------------------- arrivals

namespace {

// Creates a customer with everything the two kinds share. Speed, stroll time and stand are left to
// the callers, which must set them. Gives null when there is no template or the object has no
// Guest.
Guest* MakeGuest(GameManager& gm, int type) {
    if (gm.guestPrefab.empty()) return nullptr;
    auto& rnd = E().random;
    const GuestTuning& tu = GuestTune();
    // The modulo keeps the look inside a shorter template list: with 5 templates a draw of 7 picks
    // look 2.
    int look = rnd.Range(0, 8) % static_cast<int>(gm.guestPrefab.size());
    int ran2 = rnd.Range(0, 100);
    float rx = rnd.Range(-tu.startOffset.x, tu.startOffset.x);
    float ry = rnd.Range(-tu.startOffset.y, tu.startOffset.y);
    Object* o = gm.gameObject->scene->Instantiate(gm.guestPrefab[static_cast<size_t>(look)]);
    Guest* g = o ? o->GetBehaviour<Guest>() : nullptr;
    if (!g) return nullptr;
    o->localPosition = gm.spawnPoint;
    g->gameManager = &gm;
    g->posPoints = gm.posPoints;
    g->goalPoints = gm.goalPoints2;
    g->exitPoint = gm.exitPoint;
    g->fitPoint = gm.fitPoint;
    g->goPos = 0;
    g->type = type;
    g->moving = true;
    // Drawn once on arrival; Update compares it with fitChance after the purchase to decide on a
    // fitting-room visit.
    g->ran2 = ran2;
    g->randomX = rx;
    g->randomY = ry;
    g->fitOn = gm.fitOn;
    g->layer = gm.layerGuest;
    // Layer numbers go round from 0 to 15.
    gm.layerGuest = (gm.layerGuest + 1) % 16;
    return g;
}

// The stand is fixed on arrival, among the stands open now. With none open the
// customer takes stand 0 without a draw; the purchase then finds no stand.
int PickStand(GameManager& gm) {
    int open = std::clamp(gm.totOpenGoal, 0, 9);
    return open > 0 ? E().random.Range(0, open) : 0;
}

}  // namespace

// Raises curGuest, which GeustGetItem lowers again at the purchase. The count therefore covers
// customers who have not bought yet, and those on their way out don't hold back new arrivals.
void GameManager::SpawnGuest() {
    Guest* g = MakeGuest(*this, 0);
    if (!g) return;
    curGuest += 1;
    const GuestTuning& tu = GuestTune();
    // Speed is a whole number of steps times the step size: 6 steps of 0.5 give 3.
    g->speed = static_cast<float>(E().random.Range(tu.speedMin, tu.speedMax + 1)) * tu.speedStep;
    g->limitCurTime = DrawStrollTime(E().random, guestMovingTime);
    g->goalPos = PickStand(*this);
}

// Leaves curGuest alone. Type 1 makes GeustGetItem lower evnetGuestCnt instead.
void GameManager::SpawnEventGuest() {
    Guest* g = MakeGuest(*this, 1);
    if (!g) return;
    const GuestTuning& tu = GuestTune();
    g->speed = static_cast<float>(E().random.Range(tu.speedMin, tu.speedMax + 1)) * tu.speedStep;
    g->limitCurTime = guestMovingTime;  // a boost customer strolls the full time
    g->goalPos = PickStand(*this);
}

int GameManager::getCurGuestCnt() { return curGuest; }

// ---------------------------------------------------------------- the customer

void Guest::Awake() {
    startMove = true;
    moving = true;
    purchase = false;
    fitOn = false;
    // -1 means no exit point chosen yet; LeaveStep picks the first one.
    exit = -1;
    stopOn = false;
}

// Starts the bubble's clock again, so a new mood replaces the one showing and gets its full time.
void Guest::setEmotion(bool happy) {
    time = 0;
    emotionStart = true;
    emotionHappy = happy;
    emotionAngry = !happy;
}

// Called every frame, so it acts only on a change. Removing the tap target is what disables
// tapping: HandleTap ignores a body without one.
void Guest::SetTapEnabled(bool on) {
    if (!body) return;
    if (on && !body->tap) {
        body->tap = std::make_unique<eng::TapTarget>();
        body->tap->size = GuestTune().tapSize;
        body->tap->offset = {0, 0};
    } else if (!on && body->tap) {
        body->tap.reset();
    }
}

void Guest::Face(float targetX) {
    // The pictures face left; mirrored they face right.
    if (spriteRenderer) spriteRenderer->flipX = !(gameObject->localPosition.x > targetX);
}

// Arrival is tested elsewhere with ==, so those tests depend on MoveTowards ending exactly on the
// target. walked_ is set only by a real change of position, and Animate uses it to choose the
// picture.
void Guest::StepTo(const Vec3& to, float dt) {
    Vec3 before = gameObject->localPosition;
    gameObject->localPosition = Vec3::MoveTowards(before, to, speed * dt);
    if (!(gameObject->localPosition == before)) walked_ = true;
}

// Fixed orders near the entrance and on the last exit points; elsewhere the order follows the
// height. y = 2.35 gives |23 - 50| = 27 and y = -1 gives 60, so a customer lower on the floor gets
// the higher number.
int Guest::DrawOrder() const {
    if (goPos == 0 || exit == 4) return 10;
    if (goPos == 1 || goPos == 2 || exit == 3) return 13;
    return std::abs(static_cast<int>(std::trunc(10.0f * gameObject->localPosition.y)) - 50);
}

// Swaps the two pictures every walkFrame seconds of walking: with 0.2, a clock of 0.5 gives n = 2
// and the plain picture, 0.7 gives n = 3 and the walking one. Standing still resets the clock, so
// each walk begins with the plain picture.
void Guest::Animate(float dt) {
    if (!spriteRenderer) return;
    const float frame = GuestTune().walkFrame;
    if (walked_) {
        walkClock_ += dt;
        int n = static_cast<int>(walkClock_ / frame);
        spriteRenderer->picture = (n % 2 == 1 && !pictureWalk.empty()) ? pictureWalk : picture;
    } else {
        walkClock_ = 0;
        spriteRenderer->picture = picture;
    }
}

// Runs one frame of the customer's life: stroll and stand until purchase is set, then perhaps the
// fitting room, then the way out. The movement steps run before Animate because they set walked_.
void Guest::Update() {
    if (gone_) return;
    GameManager* gm = gameManager;
    if (!gm) return;
    const float dt = E().deltaTime;
    const GuestTuning& tu = GuestTune();
    walked_ = false;

    // 1. Opaque again (the fitting room hides it below); draw order from the frame's start state.
    if (spriteRenderer) {
        spriteRenderer->color.a = 1;
        spriteRenderer->sortingOrder = DrawOrder();
    }
    // 2./3.
    if (purchase) {
        SetTapEnabled(false);
        // fitGo means the fitting room is over, whether visited or passed up, so from then on only
        // the leaving step runs.
        if (!fitOn || fitGo) {
            speed = tu.leaveSpeed;
            LeaveStep(dt);
        } else if (ran2 < tu.fitChance) {
            speed = tu.leaveSpeed;
            FitStep(dt);
        } else {
            // This frame only records the decision; the customer starts to leave on the next one.
            fitGo = true;
        }
    } else {
        SetTapEnabled(!gm->PopupOn);
        StrollOrStand(dt);
        // The step above may have made the purchase in this same frame, and a customer who has
        // bought no longer takes taps.
        if (!purchase) HandleTap();
    }
    // LeaveStep may just have destroyed the object, so nothing below may touch it.
    if (gone_) return;
    // 4. Mood bubble.
    if (emotionStart) {
        time += dt;
        bool show = time < tu.moodTime;
        if (emotion.size() > 0) SetActive(emotion[0], show && emotionHappy);
        if (emotion.size() > 1) SetActive(emotion[1], show && !emotionHappy && emotionAngry);
    }
    Animate(dt);
}

namespace {

// The next wander point from point k, r being the frame's draw.
int NextWanderPoint(int k, int r) {
    // Each row lists pairs of the highest draw and the next point, and the first pair that covers
    // r wins. They must therefore be in rising order: with {3, 1} and {9, 2}, r = 5 leads to point
    // 2. The clamp keeps the result a valid index into the nine points.
    const auto& table = GuestTune().wanderNext;
    if (k >= 0 && k < static_cast<int>(table.size()))
        for (const auto& [last, next] : table[static_cast<size_t>(k)])
            if (r <= last) return std::clamp(next, 0, 8);
    return 3;  // a point the table does not cover walks on to the middle of the floor
}

}  // namespace

// Moves the customer between wander points until its stroll time is over, then to its stand for
// the purchase.
void Guest::StrollOrStand(float dt) {
    const GuestTuning& tu = GuestTune();
    auto& rnd = E().random;
    // Drawn before any early return, so each call uses up one draw even while the customer pauses
    // or stands.
    const int r = rnd.Range(0, tu.wanderDraws);
    if (stopOn) {
        stopTime += dt;
        if (stopTime > tu.pause) {
            stopOn = false;
            stopTime = 0;
        }
    }
    curTime += dt;
    if (curTime > limitCurTime) {
        moving = false;
        goPos = -1;
    }
    // With fewer than nine wander points the stroll is skipped and the customer goes straight to
    // the stand.
    if (moving && posPoints.size() >= 9) {
        if (stopOn) return;
        const int at = std::clamp(goPos, 0, 8);
        Face(posPoints[static_cast<size_t>(at)].x + randomX);
        static const int kTests[9] = {0, 1, 3, 5, 7, 2, 4, 6, 8};
        for (int k : kTests) {
            Vec3 p = posPoints[static_cast<size_t>(k)] + Vec3{randomX, randomY, 0};
            if (gameObject->localPosition == p) {
                goPos = NextWanderPoint(k, r);
                // The offset changes only on arrival. It is part of the target and of the arrival
                // test, so a new value in mid-walk would shift the point being walked to.
                randomX = rnd.Range(-tu.wanderOffsetX, tu.wanderOffsetX);
                // No pause at point 0, where customers start. Elsewhere the pause takes hold on
                // the next frame, as the step below still runs in this one.
                if (k != 0) {
                    stopOn = true;
                    stopTime = 0;
                }
            }
        }
        StepTo(posPoints[static_cast<size_t>(goPos)] + Vec3{randomX, randomY, 0}, dt);
        return;
    }
    // Stand phase: straight to the stand's spot, wait there, then buy once.
    moving = false;
    goPos = -1;
    SetTapEnabled(false);
    if (purchase) return;
    const bool haveSpot = goalPos >= 0 && goalPos < static_cast<int>(goalPoints.size());
    // Without a spot for its stand the customer waits where it is and still goes through the
    // purchase, which also counts it out.
    Vec3 spot = haveSpot ? goalPoints[static_cast<size_t>(goalPos)] : gameObject->localPosition;
    if (!(gameObject->localPosition == spot)) {
        Face(spot.x);
        StepTo(spot, dt);
    } else {
        // The wait counts only on frames that begin on the spot, not during the walk there.
        curGoalTime += dt;
    }
    if (curGoalTime > tu.standWait) {
        // Set before the purchase call; it prevents a second purchase and sends Update on to the
        // leaving or fitting steps.
        purchase = true;
        // From here on randomY spreads customers over the first exit points, no longer over the
        // wander points.
        randomY = rnd.Range(-tu.exitOffsetY, tu.exitOffsetY);
        gameManager->GeustGetItem(goalPos, gameObject);
    }
}

// A tap on a strolling customer shortens its stroll, speeds it up and shows the happy mood.
void Guest::HandleTap() {
    const auto& in = E().input;
    if (!in.pointerDownThisFrame || !body || !body->tap) return;
    if (gameManager->PopUpSts()) return;
    const GuestTuning& tu = GuestTune();
    if (gameObject->localPosition.y >= tu.tapMaxY) return;
    // The cheap test first: only a customer near the finger walks the scene.
    if (!E().PickIs(in.pointer, body) || E().IsPointerOverUI()) return;
    curTime += tu.tapBonus;  // the stroll ends sooner
    // The limit is tested before the step is added, so the speed can end slightly above it: with a
    // limit of 3 and a step of 0.5, 2.9 becomes 3.4.
    if (speed < tu.tapMaxSpeed) speed += tu.tapSpeed;
    setEmotion(true);
}

// Walks out through exit points 2, 1, 0, 3 and 4, joining at the one for the stand's group of
// three: stand 7 starts at point 2, stand 1 at point 0. Setting goalPos to -1 makes that choice
// happen only once.
void Guest::LeaveStep(float dt) {
    const GuestTuning& tu = GuestTune();
    if (goalPos != -1) {
        exit = std::clamp(goalPos / 3, 0, 2);
        goalPos = -1;
    }
    if (exit < 0) exit = 3;
    // Without the five exit points there is no way to walk, so the customer is removed on the
    // spot.
    if (exitPoint.size() < 5) {
        gone_ = true;
        gameObject->scene->Destroy(gameObject);
        return;
    }
    const Vec3 point = exitPoint[static_cast<size_t>(exit)];
    // Only the first three points get the random height; at the last two all customers meet on the
    // exact point.
    const Vec3 to = exit <= 2 ? point + Vec3{0, randomY, 0} : point;
    Face(point.x);
    StepTo(to, dt);
    if (!(gameObject->localPosition == to)) return;
    if (exit <= 2) {
        // The customer stops for exitStop at each of the first three points before going on.
        enjoyTime += dt;
        if (enjoyTime > tu.exitStop) {
            enjoyTime = 0;
            exit = exit == 2 ? 1 : exit == 1 ? 0 : 3;
        }
    } else if (exit == 3) {
        exit = 4;
    } else {
        // The last point out: gone.
        gone_ = true;
        gameObject->SetActive(false);
        gameObject->scene->Destroy(gameObject);
    }
}

// Takes the customer through fitting points 2, 1, 0, then the booth at 3 and out at 4, joining by
// stand group as LeaveStep does. Since goalPos is used up here, LeaveStep later keeps the exit
// number set by this method.
void Guest::FitStep(float dt) {
    const GuestTuning& tu = GuestTune();
    GameManager& gm = *gameManager;
    if (goalPos != -1) {
        fit = std::clamp(goalPos / 3, 0, 2);
        goalPos = -1;
        if (spriteRenderer) spriteRenderer->flipX = false;
    }
    if (fitPoint.size() < 5) {
        // Without the five points the visit is dropped, and the customer leaves from exit point 3.
        fitGo = true;
        exit = 3;
        return;
    }
    const Vec3 to = fitPoint[static_cast<size_t>(std::clamp(fit, 0, 4))];
    // Taken before the step, so the booth's clock starts on the frame after arrival, once the
    // customer has been seen at the point.
    const bool wasThere = gameObject->localPosition == to;
    if (!wasThere) StepTo(to, dt);
    const bool there = gameObject->localPosition == to;
    if (fit <= 2) {
        // Goes on to the next point in the frame of arrival, without the stop made on the way out.
        if (there) fit = fit == 2 ? 1 : fit == 1 ? 0 : 3;
        return;
    }
    if (fit == 3) {
        if (!wasThere) return;
        // Inside the booth: invisible, the curtain opens, closes, opens, closes.
        fitTime += dt;
        if (spriteRenderer) spriteRenderer->color.a = 0;
        Furniture* room = FittingRoom(gm);
        // The steps are times since entering the booth, not lengths, so they must rise: {1, 2, 3}
        // opens the curtain until 1, closes it until 2, opens it until 3 and then ends the visit.
        if (fitTime < tu.fitSteps[0]) {
            SetCurtainOpen(room, true);
        } else if (fitTime < tu.fitSteps[1]) {
            SetCurtainOpen(room, false);
        } else if (fitTime < tu.fitSteps[2]) {
            SetCurtainOpen(room, true);
        } else {
            SetCurtainOpen(room, false);
            if (spriteRenderer) {
                spriteRenderer->color.a = 1;
                spriteRenderer->flipX = true;
            }
            // Leaving point 3 in the same frame as the fee makes sure the coin is spawned only
            // once per visit.
            fit = 4;
            gm.SpawnFitCoin(9, FittingFee(room));
        }
        return;
    }
    if (there) {
        // Hands over to LeaveStep from the next frame, past the first three exit points.
        fitGo = true;
        exit = 3;
    }
}
