"""Tag validation: name case, fill placement, attribute rules (built-in and the caller's),
attribute set and value checks, continuations, fill grouping, slots and fills."""

import pytest

from parse_helpers import failure, names, node_of, parse, tp

TagRules = tp.TagRules


@pytest.mark.parametrize("source, message", [
    ("<Y-card></Y-card>", "Yelmo component tag prefixes are lowercase. Write '<y-card>' instead of '<Y-card>'."),
    ('<y-IF cond="a"></y-IF>', "Reserved Yelmo structural tags are lowercase. Write '<y-if>' instead of '<y-IF>'."),
    ('<y-fill name="a"></y-fill>',
     "Tag '<y-fill>' must be inside a component tag (e.g., '<y-component>' or '<y-MyComp>')."),
    ('<y-card><div><y-fill name="a"></y-fill></div></y-card>',
     "Tag '<y-fill>' cannot be inside '<div>'. It must be inside a component tag (e.g., '<y-component>' or "
     "'<y-MyComp>')."),
    ('<y-card><y-slot><y-fill name="a"></y-fill></y-slot></y-card>',
     "Tag '<y-fill>' cannot be inside '<y-slot>'. It must be inside a component tag (e.g., '<y-component>' or "
     "'<y-MyComp>')."),
])
def test_name_case_and_fill_placement(source, message):
    assert failure(source)[1] == message


def test_fill_inside_control_flow_inside_a_component():
    node = node_of(parse('<y-card><y-if cond="a"><y-fill name="x"></y-fill></y-if></y-card>').elements[0])
    assert node.contains_fills is True


@pytest.mark.parametrize("source, message", [
    ('<y-card $Y-PROPS="a"></y-card>',
     "Yelmo client directive names are lowercase. Write '$y-props' or 'y-$y-props' instead of '$Y-PROPS'."),
    ('<y-card $y-props=""></y-card>',
     "'$y-props' must have a non-empty client expression value, e.g. $y-props=\"{ theme: currentTheme }\"."),
    ('<div\n $y-props="a"></div>',
     "'$y-props' is not supported on '<div>' (line 2, column 2). It is a client props directive and belongs on a "
     "Yelmo component tag, including '<y-component>'."),
    ('<y-card><y-fill name="a" y-name="b"></y-fill></y-card>',
     "Tag '<y-fill>' must have only one of the attributes: name, y-name, but found multiple: name, y-name."),
    ("<y-for></y-for>", "Tag '<y-for>' must have an 'each' attribute."),
    ("<y-component></y-component>",
     "Tag '<y-component>' must have one of the following attributes: 'is', 'y-is', 'y-bind'."),
    ('<y-if cond="a"></y-if><y-else a="1"></y-else>',
     "Tag '<y-else>' can only have the following attributes: ''. Found invalid attributes: a."),
    ('<y-if cond="a"></y-if><y-else #y-key="k"></y-else>',
     "'#y-key' is not supported on '<y-else>' (line 1, column 31). It belongs on a plain HTML element (the morph "
     "pairing key) or on a component tag (the key of the child instance)."),
    ('<y-if cond="a" #y-ignore></y-if>',
     "'#y-ignore' is not supported on '<y-if>' (line 1, column 16). It belongs on a plain HTML element (the ignored "
     "subtree) or on a component tag (the ignored component range)."),
])
def test_attribute_rules(source, message):
    assert failure(source)[1] == message


def test_fill_rule_lists_its_allowed_names():
    _, text = failure('<y-card><y-fill name="a" x="1"></y-fill></y-card>')
    assert text == ("Tag '<y-fill>' can only have the following attributes: 'name', 'y-name', 'data', 'fallback'. "
                    "Found invalid attributes: x.")


def test_y_bind_satisfies_required_groups():
    parse('<y-component y-bind="attrs"></y-component>')
    parse('<y-element IS="div"></y-element>')


def test_caller_rules_apply_under_the_lower_case_key():
    rules = TagRules(allowed_attrs=[["a"]])
    with pytest.raises(SyntaxError):
        parse('<MyTag b="1"></MyTag>', user_rules={"mytag": rules})
    parse('<MyTag b="1"></MyTag>', user_rules={"MyTag": rules})


def test_client_events_are_not_rule_bound_on_components():
    rules = TagRules(allowed_attrs=[["a"]])
    parse('<y-box @click="go()" x-on:click="go()"></y-box>', user_rules={"y-box": rules})
    _, text = failure('<box @click="go()"></box>', user_rules={"box": rules})
    assert text.endswith("Found invalid attributes: @click.")


# More attributes than a tag usually has: the set checks must find a repeat wherever it comes.
MANY = " ".join(f"a{i}" for i in range(12))
SAME_LOGICAL_A3 = ("provide the same logical attribute 'a3'. Choose one explicit spelling; use 'y-bind' for values "
                   "supplied dynamically.")


@pytest.mark.parametrize("source, message", [
    (f"<div {MANY} A3></div>", "Duplicate attribute 'A3' found. Each attribute name can only appear once (except "
                               "'y-bind')."),
    (f'<div {MANY} y-A3="x"></div>', "Attributes 'a3' and 'y-A3' " + SAME_LOGICAL_A3),
    (f'<y-card {MANY} y-A3="x" y-a3="y"></y-card>', "Attributes 'a3' and 'y-a3' " + SAME_LOGICAL_A3),
    ('<div ID="a" id="b"></div>', "Duplicate attribute 'id' found. Each attribute name can only appear once (except "
                                  "'y-bind')."),
    ('<div title="a" y-title="b"></div>', "Attributes 'title' and 'y-title' provide the same logical attribute "
                                          "'title'. Choose one explicit spelling; use 'y-bind' for values supplied "
                                          "dynamically."),
    ('<y-card class="a" y-class="b"></y-card>', "Attributes 'class' and 'y-class' provide the same logical "
                                                "attribute 'class'. Choose one explicit spelling; use 'y-bind' for "
                                                "values supplied dynamically."),
    ('<div y-if="a" y-empty></div>', "Cannot have 'y-if' together with 'y-empty'. 'y-if' has higher priority and "
                                     "will wrap the content before 'y-empty'."),
    ('<div y-if="a" y-elif="b"></div>', "Cannot have both 'y-if' and 'y-elif' attributes on the same tag. Only one "
                                        "control flow attribute from the group [y-if, y-elif, y-else] is allowed."),
    ("<div y-if></div>", "'y-if' attribute must have a non-empty value."),
    ("<div y-title></div>", "Dynamic attribute 'y-title' must have a non-empty value. Write 'title' for a static "
                            "boolean attribute, or give it an expression: y-title=\"...\"."),
    ('<y-element y-is="<br>"></y-element>', "'y-is' on '<y-element>' must be an expression; template values are not "
                                            "allowed."),
    ('<div y-bind="<br>"></div>', "'y-bind' must be an expression that resolves to a mapping; template values are "
                                  "not allowed."),
    ('<y-component is=" "></y-component>', "Tag '<y-component>' static 'is' must have a non-empty value."),
    ("<y-slot name></y-slot>", "Tag '<y-slot>' static 'name' must have a non-empty value."),
])
def test_attribute_set_and_values(source, message):
    assert failure(source)[1] == message


def test_attribute_set_passes():
    parse('<div class="a" y-class="b" y-else y-for="x in xs"></div>'.replace("y-else ", ""))
    parse('<y-card ID="a" id="b" @click="a()" y-@click="b()"></y-card>')
    parse(f'<y-card {MANY} A3 y-A5="x"></y-card>')
    parse('<div y-if="a"></div><div y-else y-for="x in xs"></div>')


@pytest.mark.parametrize("between", ["", "\n  ", "{# note #}"])
def test_continuation_passes_over_blank_text_and_comments(between):
    parse(f'<div y-if="a"></div>{between}<div y-else></div>')


@pytest.mark.parametrize("source, message", [
    ('<div y-if="a"></div>{{ b }}<div y-else></div>', "Found other content in between."),
    ("<y-else></y-else>", "No previous tag found."),
    ('<p></p><y-empty></y-empty>', "Found '<p>' instead."),
])
def test_continuation_refusals(source, message):
    _, text = failure(source)
    assert text.startswith("Tag '<y-")
    assert text.endswith(message)
    assert "must follow one of: " in text


def test_fill_grouping():
    _, text = failure('<y-card><y-fill name="a"></y-fill><div></div></y-card>')
    assert text == ("Tag '<div>' cannot follow '<y-fill>' here. '<y-fill>' (and control flow) tags must be grouped "
                    "together, not mixed with other tags.")
    _, text = failure('<y-card><y-fill name="a"></y-fill><y-if cond="c"><p></p></y-if></y-card>')
    assert text == ("Control flow tag '<y-if>' is a sibling of '<y-fill>' but contains non-fill content. When mixed "
                    "with '<y-fill>' tags, control flow tags must contain only '<y-fill>' or other control flow tags.")


def test_slots_are_registered():
    t = parse('<y-slot></y-slot><y-slot name="a" required></y-slot><y-slot name="b" y-bind="x"></y-slot>'
              '<y-slot y-bind="x" name="c"></y-slot>')
    assert [(s.token.content, s.required) for s in t.slots] == [("default", False), ("a", True), ("c", None)]
    assert (t.slots[0].token.start_index, t.slots[0].token.end_index) == (0, 8)


def test_nested_slots_move_up():
    t = parse('<div><p><y-slot name="deep"></y-slot></p></div>')
    assert [s.token.content for s in t.slots] == ["deep"]


@pytest.mark.parametrize("source, rules, message", [
    ('<y-element is="div"><y-fill name="header"></y-fill></y-element>', None,
     "Tag '<y-element>' does not allow a slot named 'header'."),
    ('<y-element is="div"><y-fill name="default"></y-fill><y-fill name="default"></y-fill></y-element>', None,
     "Duplicate <y-fill> with name='default' found. Each fill name can only appear once."),
    ('<y-card><y-fill name="body"></y-fill></y-card>', TagRules(required_slots=["title"]),
     "Tag '<y-card>' must have a slot named 'title'."),
    ("<y-card></y-card>", TagRules(required_slots=["title"]),
     "Tag '<y-card>' requires 1 slot(s), but only 0 <y-fill> tag(s) were provided."),
    ("<y-card>x</y-card>", TagRules(allowed_slots=["a"]),
     "Tag '<y-card>' does not allow a 'default' slot, but body content was provided."),
    ('<y-card><y-fill name="a"></y-fill>text</y-card>', None,
     "Text cannot appear next to '<y-fill>' tags. When a component body contains '<y-fill>' tags, all other content "
     "must be inside the fills (whitespace-only text is allowed for formatting)."),
    ('<y-card><y-fill name="a"></y-fill>{{ x }}</y-card>', None,
     "Expression cannot appear next to '<y-fill>' tags. When a component body contains '<y-fill>' tags, all other "
     "content must be inside the fills."),
    ('<y-card><y-fill name="row" data="{ name }"></y-fill></y-card>',
     TagRules(slot_data_fields={"row": ["id", "title"]}),
     "Slot 'row' on tag '<y-card>' does not expose a slot-data field named 'name'. Available fields: id, title."),
    ('<y-card><y-fill name="row" data="{ name }"></y-fill></y-card>', TagRules(slot_data_fields={"row": []}),
     "Slot 'row' on tag '<y-card>' does not expose a slot-data field named 'name'. This slot's declared data shape "
     "has no fields."),
    ('<y-card><y-fill y-name="a"></y-fill><y-fill y-name="b"></y-fill></y-card>', TagRules(allowed_slots=["x"]),
     "Tag '<y-card>' allows 1 slot(s), but 0 are statically filled and there are 2 additional dynamic fill(s) outside "
     "control flow. The dynamic fill(s) will either duplicate an existing slot or use a non-allowed name."),
])
def test_slot_and_fill_refusals(source, rules, message):
    user_rules = {"y-card": rules} if rules is not None else None
    assert failure(source, user_rules=user_rules)[1] == message


@pytest.mark.parametrize("source, rules", [
    ('<y-element is="div">plain</y-element>', None),
    ('<y-card><y-if cond="c"><y-fill name="a"></y-fill></y-if><y-else><y-fill name="a"></y-fill></y-else></y-card>',
     None),
    ('<y-card>\n  <y-fill name="a"></y-fill>\n  {# c #}\n  <y-fill name="b"></y-fill>\n</y-card>', None),
    ('<y-card><y-for each="s in xs"><y-fill y-name="s"></y-fill></y-for></y-card>', TagRules(required_slots=["t"])),
    ('<y-card><y-fill name="row" data="{ id }"></y-fill></y-card>', TagRules(slot_data_fields={"row": ["id"]})),
])
def test_slot_and_fill_passes(source, rules):
    parse(source, user_rules={"y-card": rules} if rules is not None else None)


def test_used_variables_of_a_fill_body_reach_the_component():
    node = node_of(parse('<y-card><y-fill name="a" data="row">{{ row }}{{ other }}</y-fill></y-card>').elements[0])
    assert names(node.used_variables) == ["other"]
