/*
 * Runs single string commands through Hand and checks the variable they change, the error they
 * report or the skip marker they set. Hand gives false when the line ran and true when it ended in
 * a script error. A new Rig for each table row keeps variables and markers from carrying over.
 */
#include "script/strings.h"

#include <gtest/gtest.h>

#include <string>

#include "script/state.h"
#include "support/familykit.h"

namespace quarn::script {
namespace {

using familykit::Hand;
using familykit::Reported;
using support::Rig;

struct StringCase {
  const char* line;
  std::string before;  // STRING1 before the line
  std::string after;   // STRING1 afterwards
};

// A failed ASSERT leaves only this helper, so the calling loop still goes through its remaining
// rows.
void ExpectString1(const StringCase& c) {
  Rig rig;
  rig.session.vars->strings[1] = c.before;
  ASSERT_FALSE(Hand(rig, c.line)) << c.line;
  EXPECT_EQ(rig.session.vars->strings[1], c.after) << c.line;
}

// "/STRING1=" fills positions 1 to 9, so the text starts at 10. It is kept with its trailing
// blanks and cut at 25 characters: the 30-character row ends at "y".
TEST(StringSet, TextFromPositionTenInTheLinesOwnCase) {
  const StringCase cases[] = {
      {"/STRING1=Hello", "old", "Hello"},
      {"/string1=MiXed Case", "", "MiXed Case"},
      {"/STRING1=", "old", ""},
      {"/STRING1=trailing  ", "", "trailing  "},
      {"/STRING1=abcdefghijklmnopqrstuvwxyz0123", "", "abcdefghijklmnopqrstuvwxy"},
      {"   /STRING1=indented", "", "indented"},
  };
  for (const StringCase& c : cases) ExpectString1(c);
}

// The digits are read at positions 6 and 9 only. "/copy4xx1" therefore copies the empty STRING4
// over STRING1, while the seven-character "/COPY1T" does nothing and raises no error.
TEST(StringCopy, CopiesBetweenVariables) {
  Rig rig;
  rig.session.vars->strings[1] = "source";
  ASSERT_FALSE(Hand(rig, "/COPY1TO3"));
  EXPECT_EQ(rig.session.vars->strings[3], "source");
  ASSERT_FALSE(Hand(rig, "/COPY1T"));    // shorter than 9: ignored
  ASSERT_FALSE(Hand(rig, "/copy4xx1"));  // positions 7 and 8 unread
  EXPECT_EQ(rig.session.vars->strings[1], "");
}

// The numbers are a start, counted from 1, and a length. "/MID7,5" on eight characters yields the
// two that are left, and a start beyond the end yields an empty text, not an error.
TEST(StringMid, CutsStringOne) {
  const StringCase cases[] = {
      {"/MID3,4", "ABCDEFGH", "CDEF"},  {"/MID7,5", "ABCDEFGH", "GH"},
      {"/MID9,1", "ABCDEFGH", ""},      {"/MID1,25", "ABCDEFGH", "ABCDEFGH"},
      {"/MID 2, 3", "ABCDEFGH", "BCD"}, {"/MID25,25", "ABCDEFGH", ""},
  };
  for (const StringCase& c : cases) ExpectString1(c);
}

// /MCASE capitalises after a blank but not after a hyphen, as "Lead-in" shows. /OCASE puts vowels
// in lower case and consonants in upper case. /STRIP removes a backtick with the character after
// it, or alone at the end of the text.
TEST(StringReshape, CaseTrimAndStrip) {
  const StringCase cases[] = {
      {"/UCASE1", "abc Xy1 \x82", "ABC XY1 \x82"},
      {"/LCASE1", "ABC xY1", "abc xy1"},
      {"/MCASE1", "hELLO wORLD", "Hello World"},
      {"/MCASE1", "two  spaces", "Two  Spaces"},
      {"/MCASE1", " lead-in x", " Lead-in X"},
      {"/OCASE1", "Hello World", "HeLLo WoRLD"},
      {"/ALLTRIM1", "  a b  ", "a b"},
      {"/ALLTRIM1", "\tab\t ", "\tab\t"},  // only blanks go
      {"/STRIP1", "`4Hi *there*", "Hi there "},
      {"/STRIP1", "ends`", "ends"},
  };
  for (const StringCase& c : cases) ExpectString1(c);
}

// The check comes before any change, so a bad digit in /SAMEAS or /INSIDE must not leave a skip
// marker either. /MID looks for its comma before it judges the numbers, which must lie within 1 to
// 25.
TEST(StringCommands, ScriptErrorsChangeNothing) {
  const struct {
    const char* line;
    ScriptError code;
  } cases[] = {
      {"/UCASE7", ScriptError::kBadString},       {"/LCASE0", ScriptError::kBadString},
      {"/STRIPX", ScriptError::kBadString},       {"/ALLTRIM9", ScriptError::kBadString},
      {"/SAMEAS7=x", ScriptError::kBadString},    {"/INSIDE0=x", ScriptError::kBadString},
      {"/COPY1TO7", ScriptError::kBadCopy},       {"/COPY0TO1", ScriptError::kBadCopy},
      {"/MID3 4", ScriptError::kMidWithoutComma}, {"/MID0,4", ScriptError::kBadMidSize},
      {"/MID3,30", ScriptError::kBadMidSize},     {"/MID3,0", ScriptError::kBadMidSize},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.session.vars->strings[1] = "ABCDEFGH";
    EXPECT_TRUE(Hand(rig, c.line)) << c.line;
    EXPECT_TRUE(Reported(rig, c.code)) << c.line;
    EXPECT_EQ(rig.session.vars->strings[1], "ABCDEFGH") << c.line;
    EXPECT_EQ(rig.session.runner->skipMarker, "") << c.line;
  }
}

// Comparisons ignore case, and a right side of STRINGn stands for that variable's value. STRING2
// stays empty: it is found inside "Hello" but not inside an empty text, whereas /SAMEAS and
// /SAMEND accept two empty texts. In the last rows "abx" does not begin with "Abc" but does begin
// with "AB".
TEST(StringTests, FailedTestSetsEndWordAndDigit) {
  const struct {
    const char* line;
    std::string string1;
    const char* marker;  // "" when the block runs
  } cases[] = {
      {"/SAMEAS1=hello", "HELLO", ""},
      {"/SAMEAS1=hello", "Hello", ""},
      {"/SAMEAS1 hello", "Hello", ""},  // position 9 is not read
      {"/SAMEAS1=STRING1", "any text", ""},
      {"/SAMEAS1=Bob ", "Bob", "/ENDSTRING1"},  // the trailing blank counts
      {"/SAMEAS1=STRING2", "", ""},             // both empty
      {"/SAMEAS1=STRING2", "x", "/ENDSTRING1"},
      {"/INSIDE1=ell", "Hello", ""},
      {"/INSIDE1=elo", "Hello", "/ENDINSIDE1"},
      {"/INSIDE1=STRING2", "Hello", ""},  // an empty text is inside any other
      {"/INSIDE1=STRING2", "", "/ENDINSIDE1"},
      {"/SAMETO1=HE", "Hello", ""},
      {"/SAMETO1=LO", "Hello", "/ENDSAMETO1"},
      {"/SAMEND1=LO", "Hello", ""},
      {"/SAMEND1=STRING2", "", ""},
      {"/SAMEND1=XHELLO", "Hello", "/ENDSAMEND1"},  // longer than the variable
      {"/SAMETO3=STRING1", "Abc", "/ENDSAMETO3"},   // STRING3 is "abx"
      {"/SAMETO3=STRING4", "", ""},                 // STRING4 is "AB"
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.session.vars->strings[1] = c.string1;
    rig.session.vars->strings[3] = "abx";
    rig.session.vars->strings[4] = "AB";
    ASSERT_FALSE(Hand(rig, c.line)) << c.line;
    EXPECT_EQ(rig.session.runner->skipMarker, c.marker) << c.line;
  }
}

}  // namespace
}  // namespace quarn::script
