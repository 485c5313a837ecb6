-- The rows delivered with draft.dat.

-- Pause symbols: a sentence end pauses longer than a clause break, a clause break longer than an
-- enumeration comma.
INSERT INTO delaytime (name, descript, delaytime, candelete) VALUES ('句号', '。', 800, 1);
INSERT INTO delaytime (name, descript, delaytime, candelete) VALUES ('感叹号', '！', 800, 1);
INSERT INTO delaytime (name, descript, delaytime, candelete) VALUES ('问号', '？', 800, 1);
INSERT INTO delaytime (name, descript, delaytime, candelete) VALUES ('省略号', '……', 800, 1);
INSERT INTO delaytime (name, descript, delaytime, candelete) VALUES ('分号', '；', 600, 1);
INSERT INTO delaytime (name, descript, delaytime, candelete) VALUES ('冒号', '：', 500, 1);
INSERT INTO delaytime (name, descript, delaytime, candelete) VALUES ('破折号', '——', 500, 1);
INSERT INTO delaytime (name, descript, delaytime, candelete) VALUES ('逗号', '，', 400, 1);
INSERT INTO delaytime (name, descript, delaytime, candelete) VALUES ('顿号', '、', 250, 1);
INSERT INTO delaytime (name, descript, delaytime, candelete) VALUES ('英文句号', '.', 700, 1);
INSERT INTO delaytime (name, descript, delaytime, candelete) VALUES ('英文感叹号', '!', 700, 1);
INSERT INTO delaytime (name, descript, delaytime, candelete) VALUES ('英文问号', '?', 700, 1);
INSERT INTO delaytime (name, descript, delaytime, candelete) VALUES ('英文省略号', '...', 700, 1);
INSERT INTO delaytime (name, descript, delaytime, candelete) VALUES ('英文分号', ';', 500, 1);
INSERT INTO delaytime (name, descript, delaytime, candelete) VALUES ('英文冒号', ':', 400, 1);
INSERT INTO delaytime (name, descript, delaytime, candelete) VALUES ('英文逗号', ',', 350, 1);

-- Announcement times: the full hours of a shop's day are announced; midnight and half past midnight
-- are listed but off. The ids follow the stime order.
INSERT INTO telltime (id, stime, text, speaker, isplay) VALUES (1, '00:00:00', '零点报时', NULL, 0);
INSERT INTO telltime (id, stime, text, speaker, isplay) VALUES (2, '00:30:00', '零点三十分报时', NULL, 0);
INSERT INTO telltime (id, stime, text, speaker, isplay) VALUES (3, '08:00:00', '整点报时', NULL, 1);
INSERT INTO telltime (id, stime, text, speaker, isplay) VALUES (4, '09:00:00', '整点报时', NULL, 1);
INSERT INTO telltime (id, stime, text, speaker, isplay) VALUES (5, '10:00:00', '整点报时', NULL, 1);
INSERT INTO telltime (id, stime, text, speaker, isplay) VALUES (6, '11:00:00', '整点报时', NULL, 1);
INSERT INTO telltime (id, stime, text, speaker, isplay) VALUES (7, '12:00:00', '整点报时', NULL, 1);
INSERT INTO telltime (id, stime, text, speaker, isplay) VALUES (8, '13:00:00', '整点报时', NULL, 1);
INSERT INTO telltime (id, stime, text, speaker, isplay) VALUES (9, '14:00:00', '整点报时', NULL, 1);
INSERT INTO telltime (id, stime, text, speaker, isplay) VALUES (10, '15:00:00', '整点报时', NULL, 1);
INSERT INTO telltime (id, stime, text, speaker, isplay) VALUES (11, '16:00:00', '整点报时', NULL, 1);
INSERT INTO telltime (id, stime, text, speaker, isplay) VALUES (12, '17:00:00', '整点报时', NULL, 1);
INSERT INTO telltime (id, stime, text, speaker, isplay) VALUES (13, '18:00:00', '整点报时', NULL, 1);
INSERT INTO telltime (id, stime, text, speaker, isplay) VALUES (14, '19:00:00', '整点报时', NULL, 1);
INSERT INTO telltime (id, stime, text, speaker, isplay) VALUES (15, '20:00:00', '整点报时', NULL, 1);
INSERT INTO telltime (id, stime, text, speaker, isplay) VALUES (16, '21:00:00', '整点报时', NULL, 1);
INSERT INTO telltime (id, stime, text, speaker, isplay) VALUES (17, '22:00:00', '整点报时', NULL, 1);

-- Sample drafts.
INSERT INTO draft (name, memory, orderno) VALUES ('欢迎光临',
    '尊敬的顾客朋友们，欢迎光临本店！本店商品种类齐全，价格实惠。如需帮助，请随时联系身边的工作人员，我们将竭诚为您服务。祝您购物愉快！',
    1);
INSERT INTO draft (name, memory, orderno) VALUES ('温馨提示',
    '尊敬的顾客朋友们：请您保管好随身携带的物品，照看好身边的老人和小孩。谢谢您的合作！',
    2);
INSERT INTO draft (name, memory, orderno) VALUES ('闭店通知',
    '尊敬的顾客朋友们，本店的营业时间是早上八点到晚上十点。现在距离闭店还有十五分钟，请您抓紧时间选购商品，到收银台结账。感谢您的光临，欢迎下次再来！',
    3);
