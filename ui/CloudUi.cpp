/*
 * Builds the cloud backup's part of the interface and routes its buttons to the cloud module.
 * BuildUI starts the manager, then hands the module a view of two callbacks: one asks a replace
 * question, the other puts the account code into its label. The buttons call ShowCode, CopyCode,
 * UseCode and LogOut and hold no backup logic themselves. Handlers reach the widgets through the
 * shared g, which BuildUI resets and refills. The code label is blanked on opening, on closing and
 * after a code is accepted, so a shown code does not linger.
 */
#include "ui/CloudUi.h"

#include <algorithm>

#include "core/GameManager.h"
#include "core/Tables.h"
#include "persistence/cloud/CloudModule.h"
#include "ui/GameOp.h"
#include "ui/ReplaceQuestion.h"
#include "ui/Widgets.h"

namespace cloud {

namespace {

using eng::Object;

// Shows a text field's hint while empty, else what was typed, masked: the field
// takes an account code, which is a secret.
class FieldView : public eng::Behaviour {
public:
    Object* label = nullptr;
    void Update() override {
        const auto* f = gameObject->field.get();
        if (!f || !label) return;
        bool focused = eng::E().FocusedField() == gameObject;
        std::string shown;
        if (f->value.empty()) {
            shown = focused ? "|" : f->hint;
        } else {
            // Characters are counted, not bytes, so an accented letter counts once. The dots stop
            // at ten and the number tells the real length: 25 characters give ten dots followed by
            // 25 and the word for typed.
            size_t n = eng::Utf8Decode(f->value).size();
            for (size_t i = 0; i < std::min<size_t>(n, 10); ++i) shown += "\u25cf";
            shown += " " + std::to_string(n) + Txt("cloud.typed") + (focused ? " |" : "");
        }
        // Grey marks the hint alone; an empty field with the focus shows its caret in ink.
        label->text->color = f->value.empty() && !focused ? eng::Color{0.5f, 0.46f, 0.42f, 1} : ui::kInk;
        SetText(label, shown);
    }
};

Object* TextField(eng::Scene& sc, Object* parent, const std::string& name, const std::string& hint, eng::Vec2 pos,
                  eng::Vec2 size, size_t maxBytes) {
    Object* o = ui::Button(sc, parent, name, "text_field", pos, size, "", nullptr);
    o->field = std::make_unique<eng::TextFieldWidget>();
    o->field->hint = hint;
    o->field->maxBytes = maxBytes;
    // Set after creation because the handler needs the button's own object, which does not exist
    // while its arguments are being built.
    o->button->onClick = [o](int) { eng::E().FocusField(o); };
    auto* view = o->AddBehaviour<FieldView>();
    view->label = ui::Label(sc, o, name + "Text", hint, {0, 0}, {size.x - 24, size.y - 12}, 24, ui::kInk,
                            eng::Align::Center, false);
    return o;
}

// Objects that the handlers need after BuildUI has returned. These are plain pointers into the
// scene, which owns the objects.
struct Widgets {
    Object* codePopup = nullptr;
    Object* codeText = nullptr;
    Object* codeField = nullptr;
    Object* logOutPopup = nullptr;
};
Widgets g;

// Layout shorthands: P needs an array starting with two numbers, Y a single number. Neither has a
// fallback, so a value of another type throws while the popups are being built.
const nlohmann::json& L(const char* k) { return FeatureNode(std::string("cloud.layout.") + k); }
eng::Vec2 P(const char* k) { return {L(k)[0].get<float>(), L(k)[1].get<float>()}; }
float Y(const char* k) { return L(k).get<float>(); }

// Wipes the code as well as hiding it, then lets the game manager bring its popup state up to
// date. Used by the popup's close handler and by the log-out.
void CloseCode() {
    SetText(g.codeText, "");
    SetActive(g.codeText, false);
    SetActive(g.codePopup, false);
    if (GameManager::instance) GameManager::instance->RefreshPopupOn();
}

}  // namespace

void BuildUI(eng::Scene& sc, GameManager& gm) {
    using ui::Button;
    using ui::Label;
    // A new build starts from empty pointers, so none from an earlier scene survive in g.
    g = Widgets{};
    BuildManager(sc, gm);
    ui::ReplaceQuestionBox* question = ui::BuildReplaceQuestion(sc, gm, "CloudConfirm", Txt("cloud.confirmTitle"));
    // The answer callback is moved on to the question box, which calls for no state here. The
    // second callback is the one place where a code is written into the label.
    SetView({[question](const ReplaceQuestion& q, std::function<void(bool)> answer) { question->Ask(q, std::move(answer)); },
             [](const std::string& code) {
                 SetText(g.codeText, code);
                 SetActive(g.codeText, true);
             }});

    // In the settings: which store the backups go to, and the account button.
    if (Object* panel = gm.SettingPopup ? gm.SettingPopup->FindChild("SettingPopupPanel") : nullptr) {
        Label(sc, panel, "CloudStoreLabel", StoreLabel(gm), P("storeLabel"), P("storeLabelSize"), 22, ui::kInk,
              eng::Align::Center, false);
        Button(sc, panel, "CloudAccountButton", "btn_secondary", P("accountButton"), P("accountButtonSize"),
               Txt("cloud.accountButton"), ui::GameOp([](GameManager& gm, int) {
                   gm.BtnClickSound();
                   gm.ClearNotices();
                   // The label starts blank and hidden at each opening, so the player has to press
                   // the show button again to see the code.
                   SetText(g.codeText, "");
                   SetActive(g.codeText, false);
                   SetActive(g.codePopup, true);
               }),
               0, 24);
    }

    // The account: its code, shown only after the player asks a second time, a copy
    // of it, a code from another computer, and the log-out.
    eng::Vec2 csize = P("codeSize");
    auto code = ui::Popup(sc, "CloudCodePopup", Txt("cloud.codeTitle"), csize, ui::GameOp([](GameManager& gm, int) {
                              gm.BtnClickSound();
                              CloseCode();
                          }));
    g.codePopup = code.root;
    // Registered with the game manager, as the log-out question is below, so that it is known as
    // one of the holding popups.
    gm.otherHoldingPopups.push_back(code.root);
    Label(sc, code.panel, "CloudCodeWarning", Txt("cloud.codeWarning"), {0, Y("codeWarningY")}, {csize.x - 60, 100}, 26,
          ui::kInk, eng::Align::Center, true);
    const float bx = Y("codeButtonsX");
    const eng::Vec2 bsize = P("codeButtonSize");
    // The four buttons form two columns at -bx and +bx: show and copy share the row codeShowY,
    // apply and log-out the row codeApplyY.
    Button(sc, code.panel, "CloudCodeShow", "btn_primary", {-bx, Y("codeShowY")}, bsize, Txt("cloud.codeShow"),
           ui::GameOp([](GameManager& gm, int) {
               gm.BtnClickSound();
               ShowCode();
           }),
           0, 26);
    Button(sc, code.panel, "CloudCodeCopy", "btn_secondary", {bx, Y("codeShowY")}, bsize, Txt("cloud.codeCopy"),
           ui::GameOp([](GameManager& gm, int) {
               gm.BtnClickSound();
               CopyCode();
           }),
           0, 26);
    g.codeText = Label(sc, code.panel, "CloudCodeText", "", {0, Y("codeTextY")}, {csize.x - 60, 90}, 22, ui::kInk,
                       eng::Align::Center, false);
    g.codeText->SetActive(false);
    g.codeField = TextField(sc, code.panel, "CloudCodeField", Txt("cloud.codeHint"), {0, Y("codeFieldY")},
                            {csize.x - 60, 70}, 220);
    Button(sc, code.panel, "CloudCodeApply", "btn_secondary", {-bx, Y("codeApplyY")}, bsize, Txt("cloud.codeApply"),
           ui::GameOp([](GameManager& gm, int) {
               gm.BtnClickSound();
               if (!g.codeField || !g.codeField->field) return;
               // Takes the text out and empties the field before the code is used, so the secret
               // leaves the field even if it is refused. The clear is needed because a moved-from
               // string may still hold something.
               std::string typed = std::move(g.codeField->field->value);
               g.codeField->field->value.clear();
               if (UseCode(typed)) {
                   // On success the label is blanked, since a code shown there belonged to the
                   // account in use before. On refusal it stays as it was.
                   SetText(g.codeText, "");
                   SetActive(g.codeText, false);
               }
           }),
           0, 26);
    Button(sc, code.panel, "CloudLogOutButton", "btn_secondary", {bx, Y("codeApplyY")}, bsize, Txt("cloud.logOut"),
           ui::GameOp([](GameManager& gm, int) {
               gm.BtnClickSound();
               gm.ClearNotices();
               SetActive(g.logOutPopup, true);
           }),
           0, 26);

    // The log-out asks first: the account code is the only way back.
    eng::Vec2 lsize = P("logOutSize");
    // No close handler is passed; the No and Yes buttons below hide this popup.
    auto out = ui::Popup(sc, "CloudLogOutPopup", Txt("cloud.logOutTitle"), lsize, nullptr);
    g.logOutPopup = out.root;
    gm.otherHoldingPopups.push_back(out.root);
    Label(sc, out.panel, "CloudLogOutQuestion", Txt("cloud.logOutQuestion"), {0, Y("logOutTextY")},
          {lsize.x - 60, 170}, 26, ui::kInk, eng::Align::Center, false);
    const float ly = Y("logOutButtonsY");
    Button(sc, out.panel, "CloudLogOutNo", "btn_secondary", {-120, ly}, {200, 80}, Txt("cloud.no"),
           ui::GameOp([](GameManager& gm, int) {
               gm.BtnClickSound();
               SetActive(g.logOutPopup, false);
           }));
    Button(sc, out.panel, "CloudLogOutYes", "btn_primary", {120, ly}, {200, 80}, Txt("cloud.logOut"),
           ui::GameOp([](GameManager& gm, int) {
               gm.BtnClickSound();
               // Both popups are closed before LogOut runs, which also removes the account code
               // from the screen first.
               SetActive(g.logOutPopup, false);
               CloseCode();
               LogOut();
           }));
}

}  // namespace cloud
