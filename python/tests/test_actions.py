"""The action catalogue and recipes as JSON."""

import json

import numpy as np
import pytest

import tintwell


def test_catalogue_lists_every_id_once():
    ids = tintwell.action_ids()
    assert len(ids) == len(set(ids)) and {"Resize", "Clamp", "Combine", "ScaleOutput", "MixCurves"} <= set(ids)


@pytest.mark.parametrize(
    "action_id, parameters, operation",
    [
        ("Resize", {"size": 5}, lambda lut: lut.resized(5)),
        ("Clamp", {"lowerBound": 0.2, "upperBound": 0.7}, lambda lut: lut.clamped(0.2, 0.7)),
        ("ChangeInputBounds", {"inputLowerBound": -1, "inputUpperBound": 2}, lambda lut: lut.with_input_bounds(-1, 2)),
        ("ScaleOutput", {"inputLow": 0, "inputHigh": 1, "outputLow": 0.1, "outputHigh": 0.9},
         lambda lut: lut.remapped(0, 1, 0.1, 0.9)),
        ("Offset", {"redOffset": 0.1, "greenOffset": 0, "blueOffset": -0.1}, lambda lut: lut.offset((0.1, 0, -0.1))),
        ("Multiply", {"redMultiply": 2, "greenMultiply": 1, "blueMultiply": 0.5},
         lambda lut: lut.multiplied((2, 1, 0.5))),
        ("ConvertTo1D", {}, lambda lut: lut.as_1d()),
    ],
    ids=lambda value: value if isinstance(value, str) else "",
)
def test_actions_do_what_the_operations_do(cube, action_id, parameters, operation):
    action = tintwell.action(action_id, **parameters)
    assert action.id == action_id and action.metadata == {"id": action_id, **parameters}
    result = action(cube)
    expected = operation(cube)
    assert (result.kind, result.size, result.input_bounds) == (expected.kind, expected.size, expected.input_bounds)
    np.testing.assert_array_equal(result.lattice, expected.lattice)
    assert result.title == cube.title


def test_combine_opens_the_named_lut(cube, cube_path):
    combined = tintwell.action("Combine", lutPath=str(cube_path))(cube)
    # The combination is sampled at the lattice nodes: there it is exact.
    nodes = tintwell.LUT.identity(cube.size).lattice
    np.testing.assert_allclose(combined.lattice, cube(cube(nodes)), atol=1e-12)
    assert combined == cube.combined(cube)


def test_recipe_json_replays_the_same_steps(cube):
    recipe = tintwell.Recipe([tintwell.action("ConvertTo3D"), tintwell.action("Resize", size=33),
                              tintwell.action("Clamp", lowerBound=0.0, upperBound=0.5)])
    text = recipe.to_json()
    assert json.loads(text) == [{"id": "ConvertTo3D"}, {"id": "Resize", "size": 33},
                                {"id": "Clamp", "lowerBound": 0.0, "upperBound": 0.5}]
    replayed = tintwell.Recipe.from_json(text)
    assert [step.name for step in replayed.actions] == [step.name for step in recipe.actions]
    assert replayed(cube) == recipe(cube) and replayed(cube).size == 33


def test_empty_recipe_is_an_empty_array_and_the_identity(cube):
    assert json.loads(tintwell.Recipe().to_json()) == []
    assert tintwell.Recipe()(cube) is cube


@pytest.mark.parametrize(
    "metadata, error",
    [
        ({"size": 3}, tintwell.LUTError),
        ({"id": "Sharpen"}, ValueError),
        ({"id": "Resize"}, ValueError),
        ({"id": "Clamp", "lowerBound": "low", "upperBound": 1}, ValueError),
        ({"id": "MixCurves", "method": "No such method"}, ValueError),
    ],
    ids=["no-id", "unknown-id", "missing-parameter", "wrong-type", "unknown-method"],
)
def test_bad_metadata_is_refused(metadata, error):
    with pytest.raises(error):
        tintwell.Action.from_metadata(metadata)


def test_action_errors_reach_python_as_lut_errors(curves):
    with pytest.raises(tintwell.LUTError) as raised:
        tintwell.action("SwapReadOrder")(curves)
    assert raised.value.name == "InvalidInputs"


def test_missing_combine_lut_is_file_error(tmp_path):
    with pytest.raises(tintwell.LUTError):
        tintwell.action("Combine", lutPath=str(tmp_path / "absent.cube"))


def test_color_temperature_action_replays_from_its_metadata(cube):
    action = tintwell.action("ConvertColorTemperature", sourceColorSpace="Rec. 709",
                             sourceTransferFunction="BT.1886", sourceColorTemperature="Daylight (5600K)",
                             destinationColorTemperature="3200K")
    assert action.name == "Change Color Temperature"
    assert list(action.metadata) == ["id", "sourceColorSpace", "sourceTransferFunction", "sourceColorTemperature",
                                     "destinationColorTemperature"]
    replayed = tintwell.Recipe.from_json(tintwell.Recipe([action]).to_json())
    assert replayed(cube) == action(cube)
    grey = tintwell.LUT.identity(9)
    warmed = action(grey)
    assert warmed.title == grey.title


@pytest.mark.parametrize(
    "key, value",
    [("sourceColorSpace", "Rec709"), ("sourceTransferFunction", "bt.1886"), ("sourceColorTemperature", "1000K"),
     ("destinationColorTemperature", "warm")],
)
def test_color_temperature_action_refuses_unknown_names(key, value):
    parameters = {"sourceColorSpace": "Rec. 709", "sourceTransferFunction": "BT.1886",
                  "sourceColorTemperature": "5600K", "destinationColorTemperature": "3200K", key: value}
    with pytest.raises(ValueError):
        tintwell.action("ConvertColorTemperature", **parameters)
