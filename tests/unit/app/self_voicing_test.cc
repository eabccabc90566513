// Self-voicing: what is said, and when, for each sequence of messages,
// voice clips, focus moves and announcements.
#include "app/self_voicing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Time moves only when the test says so.
class CFakeClock : public platform::IClock {
 public:
  uint32_t TickCount() override { return now; }
  // Sleeping moves the clock forward instead of blocking, so the tests take no real time.
  void Sleep(uint32_t ms) override { now += ms; }
  void AttachThread() override {}
  void DetachThread() override {}
  // The start is not zero; Play subtracts the same 1000, so expected times count from the first
  // event.
  uint32_t now = 1000;
};

// The game's text arrives in Shift-JIS, while speech is asked for in UTF-8. These byte strings are
// the input side and the macros below the expected output.
constexpr char kMisakiLabel[] = "\x81\x79\x94\xfc\x8d\xe7\x81\x7a";  // 【美咲】
constexpr char kHello[] = "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd";  // こんにちは
constexpr char kYes[] = "\x82\xcd\x82\xa2";                           // はい
// A macro rather than a constant, so that it can be joined to neighbouring literals, as in "1500 "
// MISAKI_UTF8 ": hi".
#define HELLO_UTF8 "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF"
#define MISAKI_UTF8 "\xE3\x80\x90\xE7\xBE\x8E\xE5\x92\xB2\xE3\x80\x91"  // 【美咲】
#define YES_UTF8 "\xE3\x81\xAF\xE3\x81\x84"

enum class Kind { kMessage, kVoice, kFocus, kAnnounce, kEnable, kWait };

// One step for Play, which reads only the fields its kind uses: on for voice and enable, ms for a
// wait, the strings for the rest.
struct Event {
  Kind kind;
  std::string a;  // speaker, label or announcement
  std::string b;  // message text
  bool on = false;
  uint32_t ms = 0;
};

Event Msg(std::string speaker, std::string text) { return {Kind::kMessage, std::move(speaker), std::move(text)}; }
Event Voice(bool on) { return {Kind::kVoice, {}, {}, on}; }
Event Focus(std::string label) { return {Kind::kFocus, std::move(label), {}}; }
// Unlike messages and focus labels, an announcement is already UTF-8 when it is passed in.
Event Announce(std::string utf8) { return {Kind::kAnnounce, std::move(utf8), {}}; }
Event Enable(bool on) { return {Kind::kEnable, {}, {}, on}; }
Event Wait(uint32_t ms) { return {Kind::kWait, {}, {}, false, ms}; }

constexpr char kSilence[] = "(silence)";

// Plays the events (self-voicing starts switched on) and returns what the
// speech was asked, as text or "(silence)", each with its time.
std::vector<std::string> Play(const std::vector<Event>& events, bool startEnabled = true) {
  CFakeClock clock;
  platform::CRecordingSpeech speech(clock);
  CSelfVoicing voicing(&speech);
  // Switching on asks nothing of the speech, so the expected lists hold only what the events
  // cause.
  voicing.SetEnabled(startEnabled);
  for (const Event& e : events) {
    switch (e.kind) {
      case Kind::kMessage: voicing.OnMessage(e.a, e.b); break;
      case Kind::kVoice: voicing.OnVoice(e.on); break;
      case Kind::kFocus: voicing.OnFocus(e.a); break;
      case Kind::kAnnounce: voicing.Announce(e.a); break;
      case Kind::kEnable: voicing.SetEnabled(e.on); break;
      // Only the clock moves here. A message that is held back stays so until a later event
      // releases it, however long the wait.
      case Kind::kWait: clock.now += e.ms; break;
    }
  }
  std::vector<std::string> said;
  for (const platform::SpeechRequest& r : speech.Requests())
    said.push_back(std::to_string(r.time - 1000) + " " + (r.silence ? kSilence : r.text));
  return said;
}

// Each case must give exactly one request at time 0. In "gaps and blanks" the leading and trailing
// "_" vanish, and the run of "_", full-width blank and tab between the words shrinks to one space.
// The explicit length 5 is needed to get the bytes behind the NUL into the string at all.
TEST(SelfVoicing, MessagesAreSaidCleanWithTheirSpeaker) {
  struct Case {
    const char* name;
    std::string speaker, text;
    const char* want;
  } cases[] = {
      {"speaker and text", kMisakiLabel, kHello, MISAKI_UTF8 ": " HELLO_UTF8},
      {"narration", "", kHello, HELLO_UTF8},
      // Line breaks and the window's "_" gaps are pauses, not words.
      {"line breaks", "", std::string(kHello) + "\n" + kYes + "\r\n", HELLO_UTF8 " " YES_UTF8},
      {"gaps and blanks", "", std::string("__") + kHello + "_\x81\x40\t" + kYes + "_", HELLO_UTF8 " " YES_UTF8},
      // A trail byte that looks like "_" or "\" belongs to its character.
      {"trail bytes", "", "\x81\x5F\x83\x5C", "\xEF\xBC\xBC\xE3\x82\xBD"},  // ＼ソ
      {"text ends at NUL", "", std::string("ab\0cd", 5), "ab"},
      {"speaker with a break", "\n" + std::string(kMisakiLabel) + "\n", "x", MISAKI_UTF8 ": x"},
      {"blank speaker", "\x81\x40", "x", "x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Play({Msg(c.speaker, c.text)}), std::vector<std::string>{std::string("0 ") + c.want}) << c.name;
}

TEST(SelfVoicing, EventSequencesGiveTheseRequests) {
  const std::string s = kSilence;
  // A clip starting is silent in itself; a silence is asked for when a message is held back. So a
  // clip followed by a message gives one at the message, a message followed by a clip gives one at
  // the clip, and a clip alone gives none. Focus drops a message already being said, so a later
  // clip has nothing to repeat, but it leaves a waiting one in place. In the "disabled" case "a"
  // is lost, yet the clip begun while off still holds back "b".
  struct Case {
    const char* name;
    std::vector<Event> events;
    std::vector<std::string> want;
    // False starts the case switched off; the cases that leave it out start switched on.
    bool startEnabled = true;
  } cases[] = {
      {"a new message cuts off by saying",
       {Msg("", "one"), Wait(40), Msg("", "two")},
       {"0 one", "40 two"}},
      {"a message with nothing to say silences the last",
       {Msg("", "one"), Wait(40), Msg(kMisakiLabel, "\n_\x81\x40")},
       {"0 one", "40 " + s}},
      {"the message waits for the clip and is said when it ends",
       {Voice(true), Msg(kMisakiLabel, "hi"), Wait(1500), Voice(false)},
       {"0 " + s, "1500 " MISAKI_UTF8 ": hi"}},
      {"a clip reported just after its message holds the message back",
       {Msg("", "hi"), Voice(true), Wait(900), Voice(false)},
       {"0 hi", "0 " + s, "900 hi"}},
      {"a newer message replaces the waiting one",
       {Voice(true), Msg("", "old"), Wait(100), Msg("", "new"), Wait(100), Voice(false)},
       {"0 " + s, "100 " + s, "200 new"}},
      {"a newer empty message leaves nothing waiting",
       {Voice(true), Msg("", "old"), Msg("", ""), Voice(false)},
       {"0 " + s, "0 " + s}},
      {"a clip ending twice says the message once",
       {Voice(true), Msg("", "a"), Voice(false), Voice(false)},
       {"0 " + s, "0 a"}},
      {"a clip with no message waiting says nothing",
       {Voice(true), Wait(10), Voice(false)},
       {}},
      {"focus says the label at once, even over a clip; the message still waits",
       {Voice(true), Msg("", "text"), Focus(kYes), Focus(""), Voice(false)},
       {"0 " + s, "0 " YES_UTF8, "0 text"}},
      {"focus after a message cuts it off and a clip then keeps nothing back",
       {Msg("", "text"), Focus(kYes), Voice(true), Voice(false)},
       {"0 text", "0 " YES_UTF8}},
      {"announcements are said at once, tidied",
       {Voice(true), Announce("Self-voicing\non"), Announce(" \n ")},
       {"0 Self-voicing on"}},
      {"switching off silences and forgets the waiting message",
       {Voice(true), Msg("", "a"), Enable(false), Voice(false), Enable(true), Voice(true), Voice(false)},
       {"0 " + s, "0 " + s}},
      {"disabled: nothing is said, and the clip state is still followed",
       {Msg("", "a"), Voice(true), Focus(kYes), Enable(false), Enable(true), Msg("", "b"),
        Voice(false), Msg("", "c")},
       {"0 " + s, "0 b", "0 c"},
       false},
      {"announcements are said while switched off: the player hears \"off\"",
       {Announce("Self-voicing off"), Msg("", "a")},
       {"0 Self-voicing off"},
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(Play(c.events, c.startEnabled), c.want) << c.name;
}

TEST(SelfVoicing, WithoutSpeechItCannotBeSwitchedOn) {
  CSelfVoicing voicing(nullptr);
  EXPECT_FALSE(voicing.Available());
  // The request to switch on is ignored without an error, so callers may pass on the player's wish
  // unchecked.
  voicing.SetEnabled(true);
  EXPECT_FALSE(voicing.Enabled());
  // None of these may reach a speech that is not there.
  voicing.OnMessage("", "x");
  // Start and end together, because the end of a clip is the moment a waiting message would be
  // spoken.
  voicing.OnVoice(true);
  voicing.OnVoice(false);
  voicing.OnFocus("x");
  voicing.Announce("x");
  voicing.SetEnabled(false);
}

}  // namespace
