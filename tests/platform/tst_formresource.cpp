/*
 * Tests the parser that turns resource text into a FormResource tree without creating any
 * component. The result holds the class name, a module flag and a root FormNode. Each node has
 * properties (path, typed FormValue, line), event bindings (event, handler) and child nodes.
 * Values are text, integer, float, identifier, list or collection. Syntax errors throw
 * EFormResourceError, worded with the file name, the line, usually the innermost open item, and
 * what was found.
 */
#include "platform/components/formresource.h"

#include <gtest/gtest.h>

using namespace plat;

TEST(FormResource, ParsesNestedComponentsValuesAndEvents)
{
    const QString text = QStringLiteral(R"(# base window
form TKVForm {
  Caption = "KV\"Form\""
  Font.Height = -13
  Color = 0x00FF00
  Ratio = 1.5
  KeyPreview = True
  OnCreate -> FormCreate
  KvConverter: TCodeConverter { DesignType = dtClient }
  pnlTop: TPanel {
    lblName: TLabel { Caption = "名称"; Left = 8 }
  }
  cboKind {
    Items = [ "甲", "乙",
              "丙" ]
  }
  sbMain: TStatusBar {
    Panels = [ { Text = "a"; Width = 80 }, { Width = 120 } ]
  }
}
)");
    const FormResource r = parseFormResource(text, QStringLiteral("TKVForm.form"));
    EXPECT_EQ(r.className, QStringLiteral("TKVForm"));
    EXPECT_FALSE(r.isModule);
    const FormNode &root = r.root;
    // Five properties: Caption, Font.Height, Color, Ratio and KeyPreview. The OnCreate binding
    // goes to events and the blocks go to children, so neither is counted here.
    ASSERT_EQ(root.properties.size(), 5);
    EXPECT_EQ(root.properties[0].path, QStringLiteral("Caption"));
    // The escaped quotes inside the text come back as plain quote characters.
    EXPECT_EQ(root.properties[0].value.text, QStringLiteral("KV\"Form\""));
    EXPECT_EQ(root.properties[1].path, QStringLiteral("Font.Height"));
    EXPECT_EQ(root.properties[1].value.integer, -13);
    EXPECT_EQ(root.properties[1].line, 4);
    // 0x00FF00 is read as hexadecimal, giving 0xFF00 (65280).
    EXPECT_EQ(root.properties[2].value.integer, 0xFF00);
    EXPECT_EQ(root.properties[3].value.kind, FormValue::Kind::Float);
    EXPECT_DOUBLE_EQ(root.properties[3].value.number, 1.5);
    // True is kept as an identifier, not a boolean. The identifier dtClient below likewise keeps
    // its name in .text.
    EXPECT_EQ(root.properties[4].value.kind, FormValue::Kind::Ident);
    ASSERT_EQ(root.events.size(), 1);
    EXPECT_EQ(root.events[0].event, QStringLiteral("OnCreate"));
    EXPECT_EQ(root.events[0].handler, QStringLiteral("FormCreate"));

    // Four direct children: KvConverter, pnlTop, cboKind and sbMain. lblName belongs to pnlTop.
    ASSERT_EQ(root.children.size(), 4);
    EXPECT_EQ(root.children[0].className, QStringLiteral("TCodeConverter"));
    EXPECT_EQ(root.children[0].properties[0].value.text, QStringLiteral("dtClient"));
    const FormNode &label = root.children[1].children.at(0);
    EXPECT_EQ(label.name, QStringLiteral("lblName"));
    EXPECT_EQ(label.properties.size(), 2);
    EXPECT_EQ(label.line, 11);
    // A block with no ": Class" leaves className empty, which marks a change to an inherited
    // component rather than a new one.
    EXPECT_TRUE(root.children[2].className.isEmpty()) << "an inherited component is changed";
    const FormValue &items = root.children[2].properties[0].value;
    ASSERT_EQ(items.kind, FormValue::Kind::List);
    // The list runs over two lines, so a line break inside brackets does not end the property.
    ASSERT_EQ(items.list.size(), 3);
    EXPECT_EQ(items.list[2].text, QStringLiteral("丙"));
    const FormValue &panels = root.children[3].properties[0].value;
    // A bracketed list of blocks becomes a Collection whose items each carry their own properties.
    // The second item has only Width.
    ASSERT_EQ(panels.kind, FormValue::Kind::Collection);
    ASSERT_EQ(panels.items.size(), 2);
    EXPECT_EQ(panels.items[0].properties.size(), 2);
    EXPECT_EQ(panels.items[1].properties[0].value.integer, 120);
}

TEST(FormResource, ModuleHeaderAndEmptyBody)
{
    const FormResource r = parseFormResource(QStringLiteral("module TdmRadical {}\n"),
                                             QStringLiteral("TdmRadical.form"));
    // The "module" header sets isModule. Empty braces give a root with no children.
    EXPECT_TRUE(r.isModule);
    EXPECT_EQ(r.className, QStringLiteral("TdmRadical"));
    EXPECT_TRUE(r.root.children.isEmpty());
}

TEST(FormResource, SyntaxErrorsNameFileLineAndItem)
{
    struct Case
    {
        const char *text;
        const char *message;
    };
    const Case cases[] = {
        { "window TX {}", "T.form:1: expected 'form' or 'module' and the class name" },
        { "form TX {\n  Caption \"x\"\n}",
          "T.form:2: TX: expected '=', '->', ':' or '{' after "
          "Caption, found text \"x\"" },
        { "form TX {\n  pnl: TPanel {\n    Left = \n  }\n}",
          "T.form:3: pnl: expected a value, found end of line" },
        { "form TX {\n  Caption = \"open\n}", "T.form:2: text without closing quote" },
        { "form TX {\n  lbl: TLabel {\n", "T.form:3: lbl: missing '}'" },
        { "form TX {\n  Items = [\"a\" \"b\"]\n}",
          "T.form:2: TX: expected ',' or ']', found "
          "text \"b\"" },
        { "form TX {\n  Left = 12abc\n}", "T.form:2: TX: 12abc is no number" },
        { "form TX {\n  Left = 1 Top = 2\n}", "T.form:2: TX: expected end of line, found 'Top'" },
        { "form TX {}\nform TY {}", "T.form:2: TX: text after the closing '}'" },
        { "form TX {\n  Caption = \"a\\q\"\n}", "T.form:2: unknown escape \\q in text" },
        { "form TX {\n  Left = 1 @\n}", "T.form:2: unexpected character '@'" },
    };
    for (const Case &c : cases) {
        try {
            parseFormResource(QString::fromUtf8(c.text), QStringLiteral("T.form"));
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const EFormResourceError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.text;
        }
    }
}
